// Playing a recording back as fast as the machine allows: the runner's --replay and the hall of
// fame's verifier share it, so both read a recording the same way.
#include "frontend/headless/headless.h"
#include "pc/pc_folders.h"
#include "pc/replay/replay.h"

#include <filesystem>
#include <utility>

namespace headless {

ReplayOutcome ReplayRecording(const std::string& path, Options options, machine::ProgramEntry entry,
                              const ReplayExtras& extras) {
    ReplayOutcome outcome;
    replay::Session session;
    if (!replay::LoadSession(path, session, outcome.message)) {
        outcome.status = 2;
        return outcome;
    }
    options.mouse = session.mouse;
    options.stopAtScriptEnd = false;
    options.maxMs = ~0ULL / 1000;
    options.script.clear();
    Configure(options);
    // Shots and the checks read video memory itself: nothing here looks at a shown frame.
    machine::M().framesShown = false;
    // A scratch folder that cannot be made or filled is the host's trouble, not the recording's.
    if (!replay::EnterScratchFolder(session, outcome.message)) {
        outcome.hostFault = true;
        return outcome;
    }
    if (!replay::CheckData(session, outcome.message)) {
        replay::LeaveScratchFolder();
        outcome.message = path + ": " + outcome.message;
        outcome.status = 2;
        return outcome;
    }
    const std::vector<std::string> args = session.args;
    replay::StartPlayback(std::move(session), false);
    if (extras.poke.size() == 3)
        replay::PokeVgaAt(extras.poke[0], static_cast<std::size_t>(extras.poke[1]),
                          static_cast<std::uint8_t>(extras.poke[2]));
    RunWithArgs(entry, args);
    // The files the replayed session wrote, kept where asked before the scratch folder goes:
    // only those, whatever names the recording carries.
    if (!extras.keepFilesIn.empty())
        for (const std::string& name : replay::Result().written) {
            const std::string found = pcfile::FindInFolder(pcfile::PlayerDir(), name.c_str());
            std::error_code ec;
            if (!found.empty())
                std::filesystem::copy_file(found, extras.keepFilesIn + "/" + name,
                                           std::filesystem::copy_options::overwrite_existing, ec);
        }
    replay::LeaveScratchFolder();
    const replay::Verdict& verdict = replay::Result();
    outcome.status = verdict.matched ? 0 : 1;
    outcome.message = verdict.message;
    outcome.clockExcessMs = verdict.clockExcessMs;
    outcome.clockExcessFromMs = verdict.clockExcessFromMs;
    outcome.clockExcessAtMs = verdict.clockExcessAtMs;
    return outcome;
}

} // namespace headless
