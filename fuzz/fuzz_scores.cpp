// The score file: read, then the table the game ranks a new score in and shows.
#include "harness.h"
#include "scores/score_table.h"
#include "scores/scores.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::RunOnFile("BRIKFALL.SCO", data, size, [] {
        ReadScores();
        for (const auto& entry : HighScoreTable) (void)ScoreValue(entry);
        InsertRecord(RecordPlace(12345), 12345, "FUZZ", 3, 1);
    });
    return 0;
}
