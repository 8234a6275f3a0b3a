// oracle: the drawing cases as a Windows program; prints the answer that
// scripts/refresh-drawing-oracle.sh records from Wine.
#include <cstdio>

#include "drawing_oracle.h"

int wmain() {
    const std::string answer = RunDrawingCases();
    std::fwrite(answer.data(), 1, answer.size(), stdout);
    std::fflush(stdout);
    return 0;
}
