// SPDX-License-Identifier: MIT
// Sixty-four threads at once through the built module: each identifies and
// loads files that all of them share, and saves and loads back files of its
// own, in every coding. Every saved file must equal, byte for byte, the one
// the same save gave before any thread started, and every load must give
// the image's pixels, so that a row lost or crossed between threads shows.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "stress/stress_images.h"
#include "support/module_fixture.h"
#include "support/temp_folder.h"
#include "toolkit/hostlib/identify.h"
#include "toolkit/hostlib/smp_io.h"

#ifndef TARN_STRESS_OPERATIONS
#define TARN_STRESS_OPERATIONS 300
#endif

namespace tarn::test {
namespace {

using host::Image;
using host::SmpCompression;

constexpr int THREADS = 64;
constexpr int OPERATIONS = TARN_STRESS_OPERATIONS;  // a thread

// One image saved in one coding before the threads start: the bytes every
// later save of it must give, in a file the threads share for reading.
struct Reference {
    Image image;
    SmpCompression compression;
    std::vector<std::uint8_t> bytes;
    std::string sharedPath;
};

std::vector<Reference> makeReferences(const TempFolder& folder) {
    const struct {
        std::int32_t width;
        std::int32_t height;
    } sizes[] = {{64, 16}, {200, 24}, {520, 9}, {96, 33}};
    const SmpCompression codings[] = {SmpCompression::None, SmpCompression::G3_1D, SmpCompression::G3_2D,
                                      SmpCompression::G4};
    std::vector<Reference> references;
    unsigned seed = 1;
    for (const auto& size : sizes) {
        for (SmpCompression coding : codings) {
            Reference reference{stressImage(size.width, size.height, seed++), coding, {}, {}};
            reference.sharedPath = (folder.path() / ("shared" + std::to_string(references.size()) + ".smp")).string();
            const host::SaveOutcome saved = host::saveSmp(builtModule(), reference.sharedPath, reference.image, coding);
            EXPECT_TRUE(saved.ok) << saved.message;
            reference.bytes = readAll(reference.sharedPath);
            references.push_back(std::move(reference));
        }
    }
    return references;
}

// One thread's work; the first thing that went wrong, or empty.
std::string work(int thread, const std::vector<Reference>& references, const TempFolder& folder) {
    const std::string ownPath = (folder.path() / ("own" + std::to_string(thread) + ".smp")).string();
    const Reference* ownSaved = nullptr;
    for (int operation = 0; operation < OPERATIONS; ++operation) {
        const Reference& reference = references[static_cast<std::size_t>(thread * 7 + operation) % references.size()];
        const std::string where =
            "thread " + std::to_string(thread) + ", operation " + std::to_string(operation) + ": ";
        switch ((operation + thread) % 4) {
            case 0: {
                const host::IdentifyResult identified = host::identifyFile(builtModule(), reference.sharedPath);
                if (identified.status != host::IdentifyStatus::Smp ||
                    identified.description.width != reference.image.width ||
                    identified.description.height != reference.image.height) {
                    return where + "a shared file was not identified as it is";
                }
                break;
            }
            case 1: {
                const host::LoadOutcome loaded = host::loadSmp(builtModule(), reference.sharedPath);
                if (!loaded.ok) return where + "loading a shared file: " + loaded.message;
                if (std::string diff = pixelDifference(loaded.image, reference.image); !diff.empty()) {
                    return where + "a shared file loaded with " + diff + " wrong";
                }
                break;
            }
            case 2: {
                const host::SaveOutcome saved =
                    host::saveSmp(builtModule(), ownPath, reference.image, reference.compression);
                if (!saved.ok) return where + "saving: " + saved.message;
                if (readAll(ownPath) != reference.bytes) return where + "a saved file differs from the reference";
                ownSaved = &reference;
                break;
            }
            default: {
                if (ownSaved == nullptr) break;
                const host::LoadOutcome loaded = host::loadSmp(builtModule(), ownPath);
                if (!loaded.ok) return where + "loading its own file: " + loaded.message;
                if (std::string diff = pixelDifference(loaded.image, ownSaved->image); !diff.empty()) {
                    return where + "its own file loaded with " + diff + " wrong";
                }
                break;
            }
        }
    }
    return {};
}

TEST(ManyThreadsTest, SixtyFourThreadsGetExactFilesAndPixelsInEveryCoding) {
    TempFolder folder;
    const std::vector<Reference> references = makeReferences(folder);
    // The references themselves are right before anything is compared with them.
    for (const Reference& reference : references) {
        const host::LoadOutcome loaded = host::loadSmp(builtModule(), reference.sharedPath);
        ASSERT_TRUE(loaded.ok) << loaded.message;
        ASSERT_EQ(pixelDifference(loaded.image, reference.image), "");
    }

    // All threads wait at a spinning gate (std::barrier loses wake-ups with
    // MinGW's thread library), so that their first calls meet.
    std::atomic<int> arrived{0};
    std::vector<std::string> failures(THREADS);
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&, t] {
            arrived.fetch_add(1);
            while (arrived.load() < THREADS) std::this_thread::yield();
            failures[static_cast<std::size_t>(t)] = work(t, references, folder);
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (const std::string& failure : failures) EXPECT_EQ(failure, "");
}

}  // namespace
}  // namespace tarn::test
