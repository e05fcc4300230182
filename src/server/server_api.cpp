// The hall's JSON answers under /api/v1/ and the submission of runs.
#include "port/port_hall_protocol.h"
#include "port/port_version.h"
#include "server/server_challenge_pages.h"
#include "server/server_format.h"
#include "server/server_site.h"

namespace server {

// Indent -1 keeps the JSON on one line, and false leaves non-ASCII text as UTF-8. The replace
// handler turns bytes that are not valid UTF-8 into U+FFFD, where the default handler would throw.
std::string Dump(const JsonValue& j) {
    return j.dump(-1, ' ', false, JsonValue::error_handler_t::replace);
}

// Sets no status: a caller whose answer is an error puts it in res.status itself.
void SetJson(Response& res, const JsonValue& j) {
    res.SetContent(Dump(j), "application/json");
}

std::string VersionLine() {
    const std::string text = port::VersionText();
    return text.substr(0, text.find('\n'));
}

// Gives the size of the set's bytes, not the bytes. The download path uses the same hash as
// zone_set.
JsonValue SiteCore::ZoneSetJson(const ZoneSet& z) const {
    return {{"zone_set", z.hash},
            {"zone_set_name", ZoneSetLabel(z.hash)},
            {"file_name", ZoneFileName(z)},
            {"zones", z.zones},
            {"bytes", z.bytes.size()},
            {"first_run", z.firstRun},
            {"download", "/zonesets/" + z.hash}};
}

// EntriesJson and RunJson both nest this object, so a field added here appears in board entries
// and in verified runs alike.
JsonValue SiteCore::GameJson(const Game& g) const {
    return {{"piece_set", PieceSetName(g.pieceSet)},
            {"start_zone", g.firstZone},
            {"zone_set", g.zoneHash},
            {"zone_set_name", ZoneSetLabel(g.zoneHash)},
            {"score", g.score},
            {"rows", g.rows},
            {"level", g.level},
            {"zone_reached", g.zoneReached},
            {"play_ms", g.playMs},
            {"name", ShownText(g.name)}};
}

// Places come from position alone: the first entry is 1, and equal scores still get different
// places, so entries must arrive ranked.
JsonValue SiteCore::EntriesJson(const std::vector<BoardEntry>& entries) const {
    JsonValue j = JsonValue::array();
    int place = 0;
    for (const BoardEntry& e : entries)
        j.push_back({{"place", ++place},
                     {"run", e.runId},
                     {"game", e.gameNo},
                     {"player", ShownText(e.player)},
                     {"player_page", PlayerLink(e.player)},
                     {"submitted", Iso(e.submitted)},
                     {"recording", "/runs/" + std::to_string(e.runId) + "/recording"},
                     {"result", GameJson(e.game)}});
    // Built from JsonValue::array(), an empty board is [] and not null.
    return j;
}

// A path without a host; Submit sends it both as the Location header and as url in the body.
std::string SiteCore::RunUrl(std::int64_t id) const {
    return "/api/v1/runs/" + std::to_string(id);
}

// The keys of the first block are present for every run. Those added below depend on the run's
// state, and a reader must take a missing key as "does not apply".
JsonValue SiteCore::RunJson(const Run& run) const {
    JsonValue j = {{"id", run.id},
                   {"status", run.status},
                   {"player", ShownText(run.name)},
                   {"player_page", PlayerLink(run.name)},
                   {"submitted", Iso(run.submitted)},
                   {"page", "/runs/" + std::to_string(run.id)},
                   {"recording", "/runs/" + std::to_string(run.id) + "/recording"}};
    if (run.status == "refused") j["reason"] = ShownText(run.reason);
    // 0 stands for no duplicate.
    if (run.duplicateOf != 0)
        j["duplicate_of"] = {{"run", run.duplicateOf}, {"player", ShownText(run.duplicatePlayer)}};
    if (run.recordingDropped) j["recording_dropped"] = true;
    AddRunChallenge(run, j);
    if (run.status == "verified") {
        j["games"] = JsonValue::array();
        for (const Game& g : run.games) j["games"].push_back(GameJson(g));
    }
    // A verified run has games even when the list is empty; for any other status the key is
    // absent.
    return j;
}

JsonValue SiteCore::HallJson() const {
    // Makes a regex character class from the two end characters: 'a' and 'z' would give "[a-z]".
    // Below it gets a length range and anchors, so the pattern covers the whole name.
    const std::string nameCharacters = {'[', hall::kNameFirst, '-', hall::kNameLast, ']'};
    return {{"name", "brikfall hall of fame"},
            {"version", VersionLine()},
            {"watch", !playDir_.empty()},
            {"submission",
             {{"first_line", hall::kSubmissionFirstLine},
              {"max_recording_bytes", hall::kMaxRecordingBytes},
              {"max_name_length", hall::kMaxNameLength},
              {"name_pattern",
               "^" + nameCharacters + "{1," + std::to_string(hall::kMaxNameLength) + "}$"},
              {"min_key_length", hall::kMinKeyLength},
              {"max_key_length", hall::kMaxKeyLength}}}};
}

// Each url is the site's own board link with /api/v1 put before it, so the two kinds of path have
// to keep the same shape.
void SiteCore::BoardList(Response& res) {
    JsonValue j = JsonValue::array();
    for (const BoardKey& k : store_.Boards())
        j.push_back({{"piece_set", PieceSetName(k.pieceSet)},
                     {"zone_set", k.zoneHash},
                     {"zone_set_name", ZoneSetLabel(k.zoneHash)},
                     {"games", k.games},
                     {"url", "/api/v1" + BoardLink(k.pieceSet, k.zoneHash, "all")}});
    SetJson(res, j);
}

void SiteCore::Submit(const Request& req, Response& res) {
    // Counted before the body is parsed, so malformed submissions use up the address's allowance
    // too.
    if (!perAddress_.Allow(req.remoteAddr)) return TooMany(res);
    Submission sub;
    std::string error;
    if (!ParseSubmission(req.body, sub, error)) {
        res.status = 400;
        return SetJson(res, {{"error", error}});
    }
    // The key's limit has to wait until here, because keyHash is known only after parsing.
    if (!perKey_.Allow(sub.keyHash)) return TooMany(res);
    // Every answer below stands on what the store did: a failure of the store throws, and
    // is answered 503 (Serve), never as a refusal or a run.
    const Submitted done = store_.Submit(sub, req.remoteAddr, Now(), addressBytesPerDay_);
    const std::int64_t id = done.id;
    // The refusals return from inside the switch. Created, Requeued and Existing leave it and
    // share the answer at the end.
    switch (done.outcome) {
    case SubmitOutcome::NameTaken:
        res.status = 403;
        return SetJson(res, {{"error", "the name " + ShownText(sub.name) +
                                           " belongs to another player (another install's key)"}});
    // The id is that of the run already held, so the sender can find it; verified only changes the
    // wording.
    case SubmitOutcome::Duplicate:
        res.status = 409;
        return SetJson(res, {{"error", (done.verified ? "this game is already on the boards as run "
                                                      : "this game was already sent as run ") +
                                           std::to_string(id) + " by " + ShownText(done.player)},
                             {"run", id},
                             {"player", ShownText(done.player)}});
    case SubmitOutcome::OverQuota:
        res.status = 429;
        res.SetHeader("Retry-After", "3600");
        return SetJson(res, {{"error", "this address sent as much as the hall takes in a day; "
                                       "try again later"}});
    case SubmitOutcome::Created:
    case SubmitOutcome::Requeued:
        // Only a run that is new or queued again is announced; Existing changes nothing. The
        // callback may be unset.
        if (onSubmitted) onSubmitted();
        break;
    case SubmitOutcome::Existing: break;
    }
    // A requeued run is answered 202 like a created one, but with "new" false; an existing one
    // gets 200.
    const bool created = done.outcome == SubmitOutcome::Created;
    res.status = done.outcome == SubmitOutcome::Existing ? 200 : 202;
    res.SetHeader("Location", RunUrl(id));
    SetJson(res, {{"id", id},
                  {"url", RunUrl(id)},
                  {"page", "/runs/" + std::to_string(id)},
                  {"new", created}});
}

// Shared by the address and key limits. Retry-After is in seconds and matches the minute named in
// the message.
void SiteCore::TooMany(Response& res) {
    res.status = 429;
    res.SetHeader("Retry-After", "60");
    SetJson(res, {{"error", "too many submissions; try again in a minute"}});
}

} // namespace server
