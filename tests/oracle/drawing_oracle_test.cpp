// oracle: every drawing case must give on the stand-in the pixels Wine gave.
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "drawing_oracle.h"

namespace {

std::map<std::string, std::string> Answers(std::istream& in) {
    std::map<std::string, std::string> answers;
    std::string line;
    while (std::getline(in, line)) {
        const auto colon = line.find(':');
        if (colon != std::string::npos) answers[line.substr(0, colon)] = line.substr(colon + 1);
    }
    return answers;
}

TEST(DrawingOracle, TheStandInDrawsEveryCaseAsWineDid) {
    std::ifstream file(WINE_ANSWER_FILE);
    ASSERT_TRUE(file) << "cannot read " << WINE_ANSWER_FILE;
    const auto wine = Answers(file);
    std::istringstream ours_text(RunDrawingCases());
    const auto ours = Answers(ours_text);
    ASSERT_FALSE(ours.empty());
    // The same cases on both sides: a case added to the source needs a fresh answer.
    EXPECT_EQ(ours.size(), wine.size()) << "refresh the answer: scripts/refresh-drawing-oracle.sh";
    for (const auto& [name, pixels] : ours) {
        const auto it = wine.find(name);
        if (it == wine.end()) {
            ADD_FAILURE() << name << ": no answer from Wine recorded";
            continue;
        }
        EXPECT_EQ(pixels, it->second) << name << "\n  stand-in:" << pixels << "\n  Wine:    " << it->second;
    }
}

}  // namespace
