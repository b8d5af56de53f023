// SPDX-License-Identifier: MIT
// A stand-in for a writer, for the shell tests of cleanup: it makes
// temporaries exactly as smptool's outputs do (where a file system has no
// unnamed files), so that a test can keep one alive in another PID
// namespace, or leave one behind as a killed writer does.
//   temporary_holder hold OUTPUT     make a temporary for OUTPUT, print its path, hold it until killed
//   temporary_holder abandon OUTPUT  make one, print its path, and end (its lock goes with it)
//   temporary_holder name OUTPUT [HOST]  print a fresh temporary name for OUTPUT (of HOST), make nothing
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "tools/smptool/output/temporary_lock.h"
#include "tools/smptool/output/temporary_names.h"

int main(int argc, char** argv) {
    using namespace tarn::smptool;
    const std::string mode = argc > 1 ? argv[1] : "";
    if (argc != 3 && !(argc == 4 && mode == "name")) {
        std::fprintf(stderr, "usage: temporary_holder hold|abandon|name OUTPUT [HOST]\n");
        return 2;
    }
    if (mode == "name") {
        std::printf("%s\n", (argc == 4 ? temporaryNameFor(argv[2], argv[3]) : temporaryNameFor(argv[2])).c_str());
        return 0;
    }
    HeldTemporary held;
    std::string error;
    if (!createHeldTemporary(argv[2], held, error)) {
        std::fprintf(stderr, "temporary_holder: %s: %s\n", argv[2], error.c_str());
        return 1;
    }
    std::printf("%s\n", held.path.c_str());
    std::fflush(stdout);
    if (mode == "abandon") return 0;
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}
