// SPDX-License-Identifier: MIT
// Documents from SMP pages, timed in one run side by side:
//  - one output per page, SMP G4 -> PDF and -> TIFF G4 with the stream
//    carried over, against today's recoding batch (SMP G4 -> TIFF G4, the
//    module's load and libtiff's encoder), on one thread and on all cores
//    (files per second, the best of three runs);
//  - one PDF of 240 mixed Group 4 pages (fax pages, 300 dpi letters, and
//    24 dithered pages), `smptool convert` as a program against img2pdf on
//    the same pages as Group 4 TIFF files (img2pdf copies their strips as
//    they are and proves nothing), each pinned to 1, 4 and 15 cores (the
//    least busy ones); and on the one core the pages' strict proofs alone
//    (what smptool must do to carry every stream into the PDF), in this
//    process, against smptool's whole conversion there. The ways take turns
//    run after run, and the figures are the medians over the runs of each
//    way's time and of the ratios taken within each run. The goals:
//    img2pdf / smptool at least 4 at 15 cores, and smptool's whole
//    conversion on one core at most 1.10 times its pages' proofs.
//
//   document_bench [--runs R] [--keep]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <thread>

#include <unistd.h>

#include "bench/bench_images.h"
#include "bench/fax_archive_pages.h"
#include "bench/libtiff_codec.h"
#include "bench/machine_state.h"
#include "bench/smp_pages.h"
#include "bench/timed_child.h"
#include "samples/smp_file_builder.h"
#include "toolkit/hostlib/filter_module.h"
#include "tools/smptool/batch/batch_runner.h"
#include "tools/smptool/documents/pdf_document.h"
#include "tools/smptool/documents/tiff_document.h"
#include "tools/smptool/formats/smp_stream.h"
#include "tools/smptool/pages/coded_stream.h"

namespace tarn::bench {
namespace {

namespace fs = std::filesystem;

constexpr int PAGES = 240;
constexpr int DISTINCT_PAGES = 12;
constexpr int RUNS = 3;
constexpr int DOCUMENT_PAGES = 240;
constexpr double GOAL_OVER_IMG2PDF = 4.0;  // img2pdf's time over ours at 15 cores, at least
constexpr double GOAL_WHOLE_OVER_PROOFS = 1.10;
constexpr const char* PYTHON = "/usr/bin/python3";

[[noreturn]] void die(const std::string& what) { dieRemovingWorkTree("document_bench", what); }

double bestSeconds(const std::function<void()>& run) {
    double best = 1e30;
    for (int i = 0; i < RUNS; ++i) {
        const auto start = std::chrono::steady_clock::now();
        run();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

// Runs job(i) for i in [0, count) on `threads` threads.
void inParallel(unsigned threads, int count, const std::function<void(int)>& job) {
    std::atomic<int> next{0};
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            for (int i; (i = next++) < count;) job(i);
        });
    }
    for (std::thread& worker : workers) worker.join();
}

struct Archive {
    fs::path root;
    std::vector<std::string> smpFiles;
    std::vector<std::string> tiffFiles;
    std::unique_ptr<host::FilterModule> module;
};

Archive makeArchive() {
    Archive a;
    a.root = fs::temp_directory_path() / std::string("tarn-document-bench-").append(std::to_string(::getpid()));
    workTree().path = a.root.string();
    fs::create_directories(a.root / "smp");
    fs::create_directories(a.root / "tiff");
    std::string error;
    a.module = host::FilterModule::load(host::defaultModulePath(), error);
    if (a.module == nullptr) die(error);
    const std::vector<host::Image> pages = faxArchivePages(DISTINCT_PAGES);
    for (int i = 0; i < PAGES; ++i) {
        const std::string stem = std::string("page").append(std::to_string(1000 + i));
        a.smpFiles.push_back((a.root / "smp" / (stem + ".smp")).string());
        a.tiffFiles.push_back((a.root / "tiff" / (stem + ".tif")).string());
        for (const auto& [path, format] : {std::pair{a.smpFiles.back(), smptool::ImageFormat::Smp},
                                           std::pair{a.tiffFiles.back(), smptool::ImageFormat::Tiff}}) {
            const smptool::FileOutcome written =
                smptool::writeImage(*a.module, path, format, {}, pages[static_cast<std::size_t>(i % DISTINCT_PAGES)]);
            if (!written.ok) die(path + ": " + written.message);
        }
    }
    return a;
}

smptool::Page carriedPage(const Archive& a, int i) {
    // As smptool reads a page for a PDF or TIFF output: proven, kept
    // without its rows.
    smptool::ReadOptions options;
    options.keepCoded = true;
    options.pixelsOnDemand = true;
    smptool::SmpPageRead read = smptool::readSmpPage(*a.module, a.smpFiles[static_cast<std::size_t>(i)], options, true);
    if (!read.outcome.ok || read.action != smptool::CarryAction::Copied) die("a page was not carried over");
    return std::move(read.page);
}

double perFileRate(const Archive& a, unsigned threads, const std::string& kind) {
    const fs::path out = a.root / std::string("out-").append(kind);
    fs::create_directories(out);
    if (kind == "batch") {
        smptool::PlanRequest request;
        request.source = (a.root / "smp").string();
        request.destination = out.string();
        request.to = smptool::ImageFormat::Tiff;
        const smptool::BatchPlan plan = smptool::planBatch(request);
        smptool::BatchOptions options;
        options.threads = threads;
        options.overwrite = true;
        // The baseline codes every page again, as the batch did before it
        // carried coded data (the batch into TIFF now carries it by default).
        options.recode = true;
        // The carried outputs below are not flushed to disk: neither is this.
        options.sync = false;
        std::FILE* quiet = std::fopen("/dev/null", "w");
        const double seconds = bestSeconds([&] {
            if (smptool::runBatch(*a.module, plan, options, quiet).converted != PAGES) die("the batch failed");
        });
        std::fclose(quiet);
        return PAGES / seconds;
    }
    return PAGES / bestSeconds([&] {
               inParallel(threads, PAGES, [&](int i) {
                   const std::vector<smptool::Page> pages = {carriedPage(a, i)};
                   const std::string path = (out / std::to_string(i)).string();
                   const smptool::FileOutcome written = kind == "pdf"
                                                            ? smptool::writePdfDocument(path + ".pdf", pages)
                                                            : smptool::writeTiffDocument(path + ".tif", pages, {});
                   if (!written.ok) die(written.message);
               });
           });
}

// ---- One document of 240 mixed pages -------------------------------------

// A page of the document as the proofs hold it: its own copy of its SMP
// file, as smptool maps a file a page.
struct HeldPage {
    std::int32_t width;
    std::int32_t height;
    std::vector<std::uint8_t> smp;
};

struct Document {
    fs::path root;
    std::vector<std::string> smpFiles;
    std::vector<std::string> tiffFiles;
    std::vector<HeldPage> held;
    std::map<std::string, int> mix;
    std::uintmax_t smpBytes = 0;
};

// Page i: every tenth a dithered fax page (a photograph sent by fax),
// every fifth of the others a 300 dpi letter, the rest fax pages of text;
// four different pages of each. Each page's one Group 4 stream goes into
// its SMP file and, stored as it is, its TIFF file.
Document makeDocument(const fs::path& root) {
    Document d;
    d.root = root / "document";
    fs::create_directories(d.root / "smp");
    fs::create_directories(d.root / "tiff");
    struct Made {
        std::vector<std::uint8_t> smp;
        std::vector<std::uint8_t> tiff;
    };
    std::map<std::pair<int, int>, Made> made;  // (what, distinct)
    for (int i = 0; i < DOCUMENT_PAGES; ++i) {
        const int what = i % 10 == 9 ? 2 : i % 5 == 2 ? 1 : 0;  // text fax, letter, dithered fax
        const int distinct = (i / 10) % DISTINCT_PAGES;
        const PageKind& kind = what == 1 ? LETTER_PAGE : FAX_PAGE;
        Made& m = made[{what, distinct}];
        if (m.smp.empty()) {
            const Page page = what == 2 ? makeHalftonePage("dithered fax", kind.width, kind.height,
                                                           900u + static_cast<std::uint32_t>(distinct))
                                        : archiveTextPage(kind, distinct);
            const std::vector<std::uint8_t> g4 = codedPage(page, kind, codec::CcittCoding::G4);
            m.smp = smpFileOf(page, kind, SMP_G4, g4);
            G4TiffPage tiffPage;
            tiffPage.width = kind.width;
            tiffPage.height = kind.height;
            tiffPage.xDpi = kind.xDpi;
            tiffPage.yDpi = kind.yDpi;
            tiffPage.g4 = &g4;
            m.tiff = makeG4Tiff({tiffPage});
            if (m.tiff.empty()) die("libtiff cannot write a Group 4 TIFF");
        }
        char stem[32];
        std::snprintf(stem, sizeof stem, "page%04d", i + 1);
        d.smpFiles.push_back((d.root / "smp" / (std::string(stem) + ".smp")).string());
        d.tiffFiles.push_back((d.root / "tiff" / (std::string(stem) + ".tif")).string());
        std::string error;
        if (!writeWholeFile(d.smpFiles.back(), m.smp.data(), m.smp.size(), error) ||
            !writeWholeFile(d.tiffFiles.back(), m.tiff.data(), m.tiff.size(), error))
            die("cannot write " + error);
        d.held.push_back({kind.width, kind.height, m.smp});
        d.smpBytes += m.smp.size();
        ++d.mix[std::string(what == 2 ? "dithered " : "") + kind.name + ", G4"];
    }
    return d;
}

struct Timing {
    double cpu = 0;
    double wall = 0;
    std::uintmax_t bytes = 0;
};

// The output, gone with what earlier runs left to write back, before a run.
void freshOutput(const fs::path& out) {
    fs::remove_all(out);
    ::sync();
}

std::uintmax_t checkPages(const fs::path& pdf, const char* who) {
    std::string error;
    const long pages = pdfPageCount(pdf.string(), error);
    if (pages < 0) die(pdf.string() + " (" + who + "): qpdf cannot read it: " + error);
    if (pages != DOCUMENT_PAGES)
        die(pdf.string() + " (" + who + ") holds " + std::to_string(pages) + " pages of " +
            std::to_string(DOCUMENT_PAGES));
    return fs::file_size(pdf);
}

Timing runConvert(const std::string& smptool, const Document& d, const std::vector<int>& cpus) {
    const fs::path out = d.root / "smptool.pdf";
    freshOutput(out);
    std::vector<std::string> argv = {smptool, "convert"};
    argv.insert(argv.end(), d.smpFiles.begin(), d.smpFiles.end());
    argv.push_back(out.string());
    const ChildRun child = runChild(argv, cpus, (d.root / "stderr.txt").string());
    if (!child.ok) die("smptool convert failed: " + child.failure);
    return {child.cpuSeconds, child.wallSeconds, checkPages(out, "smptool")};
}

Timing runImg2pdf(const std::string& img2pdf, const Document& d, const std::vector<int>& cpus) {
    const fs::path out = d.root / "img2pdf.pdf";
    freshOutput(out);
    std::vector<std::string> argv = {PYTHON, img2pdf};
    argv.insert(argv.end(), d.tiffFiles.begin(), d.tiffFiles.end());
    argv.insert(argv.end(), {"-o", out.string()});
    const ChildRun child = runChild(argv, cpus, (d.root / "stderr.txt").string());
    if (!child.ok) die("img2pdf failed: " + child.failure);
    return {child.cpuSeconds, child.wallSeconds, checkPages(out, "img2pdf")};
}

// Every page's strict proof for the PDF target and nothing else, on `cpu`:
// the part of smptool's work no conversion can leave out.
Timing runProofs(const Document& d, const std::vector<int>& cpu) {
    const CpuScope pinned(cpu);
    if (!pinned.error().empty()) die("cannot pin the proofs: " + pinned.error());
    Timing t;
    const double cpuStart = threadCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    for (const HeldPage& page : d.held) {
        const smptool::StreamCheckResult checked = smptool::checkCodedStream(
            codec::CcittCoding::G4, page.smp.data() + samples::SMP_HEADER_SIZE,
            page.smp.size() - samples::SMP_HEADER_SIZE, page.width, page.height, nullptr, codec::CarryTarget::Pdf);
        if (checked.check != smptool::StreamCheck::Whole || !checked.stream.carriable)
            die("a page is not proven for PDF: " + checked.reason + checked.stream.notCarriable);
    }
    t.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    t.cpu = threadCpuSeconds() - cpuStart;
    return t;
}

// The document's I/O floor: as many bytes as smptool's PDF holds, into an
// unnamed file, flushed, linked to its name, its folder flushed: what
// smptool's durable output takes at the least.
Timing runFloor(const Document& d, const std::vector<std::uint8_t>& content) {
    const fs::path folder = d.root / "floor";
    fs::remove_all(folder);
    ::sync();
    fs::create_directories(folder);
    Timing t;
    std::string error;
    const double cpuStart = threadCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    if (!writeDurably(folder.string(), "floor.pdf", content, content.size(), error) ||
        !flushFolder(folder.string(), error))
        die(error);
    t.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    t.cpu = threadCpuSeconds() - cpuStart;
    t.bytes = content.size();
    return t;
}

// The CPUs as a list of ranges: 0-3,7,9-14.
std::string cpuList(const std::vector<int>& cpus) {
    std::string list;
    for (std::size_t i = 0; i < cpus.size();) {
        std::size_t last = i;
        while (last + 1 < cpus.size() && cpus[last + 1] == cpus[last] + 1) ++last;
        if (!list.empty()) list += ',';
        list += std::to_string(cpus[i]);
        if (last > i) {
            list += '-';
            list += std::to_string(cpus[last]);
        }
        i = last + 1;
    }
    return list;
}

void compareOneDocument(const fs::path& root, int runs) {
    const Document d = makeDocument(root);
    const std::string smptool = (fs::read_symlink("/proc/self/exe").parent_path() / "smptool").string();
    std::printf(
        "\n%d-page PDF from %d SMP G4 files (%.1f MB), smptool convert against img2pdf on the same pages as "
        "G4 TIFF files\n",
        DOCUMENT_PAGES, DOCUMENT_PAGES, static_cast<double>(d.smpBytes) / 1e6);
    for (const auto& [kind, count] : d.mix) std::printf("  %4d  %s\n", count, kind.c_str());

    std::string img2pdf = ::access(PYTHON, X_OK) == 0 ? findOnPath("img2pdf") : std::string();
    if (img2pdf.empty()) std::printf("img2pdf is missing on this machine (or %s is): no comparison with it\n", PYTHON);

    // The cores, chosen once: the least busy 1 and 4 when the run starts,
    // and every core.
    const int all = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    std::vector<std::vector<int>> coreSets;
    for (const int count : {1, 4, 15}) {
        std::vector<int> cpus = leastBusyCpus(std::min(count, all));
        if (cpus.empty()) die("cannot read which CPUs are busy");
        coreSets.push_back(cpus);
    }

    // The ways: smptool on each core set, img2pdf on each, the proofs on the
    // one core.
    enum Kind { Ours, Theirs, Proofs, Floor };
    struct Way {
        Kind kind;
        std::size_t cores;  // into coreSets
    };
    std::vector<Way> ways;
    for (std::size_t c = 0; c < coreSets.size(); ++c) {
        ways.push_back({Ours, c});
        if (!img2pdf.empty()) ways.push_back({Theirs, c});
    }
    ways.push_back({Proofs, 0});
    ways.push_back({Floor, 0});
    std::vector<std::uint8_t> content;  // the floor's bytes: smptool's document
    const auto run = [&](const Way& way) {
        const std::vector<int>& cpus = coreSets[way.cores];
        switch (way.kind) {
            case Ours: return runConvert(smptool, d, cpus);
            case Theirs: return runImg2pdf(img2pdf, d, cpus);
            case Proofs: return runProofs(d, cpus);
            case Floor: return runFloor(d, content);
        }
        return Timing{};
    };
    // Untimed, once each: the files and programs in memory, and smptool's
    // document read for the floor's bytes (its first way is smptool's).
    for (const Way& way : ways) {
        if (way.kind == Floor) {
            const fs::path pdf = d.root / "smptool.pdf";
            content.resize(static_cast<std::size_t>(fs::file_size(pdf)));
            std::FILE* in = std::fopen(pdf.c_str(), "rb");
            const bool read = in != nullptr && std::fread(content.data(), 1, content.size(), in) == content.size();
            if (in != nullptr) std::fclose(in);
            if (!read) die("cannot read " + pdf.string());
        }
        run(way);
    }

    std::vector<std::vector<Timing>> times(ways.size());
    for (int r = 0; r < runs; ++r) {
        const std::string loadBefore = loadAverage();
        for (std::size_t k = 0; k < ways.size(); ++k) {
            const std::size_t w = (k + static_cast<std::size_t>(r)) % ways.size();
            times[w].push_back(run(ways[w]));
        }
        std::printf("run %d: load average %s -> %s\n", r + 1, loadBefore.c_str(), loadAverage().c_str());
    }
    const auto find = [&](Kind kind, std::size_t cores) {
        for (std::size_t w = 0; w < ways.size(); ++w)
            if (ways[w].kind == kind && ways[w].cores == cores) return static_cast<int>(w);
        return -1;
    };
    // The median over the runs of f(run), for a figure or a ratio within a run.
    const auto med = [&](const std::function<double(int)>& f) {
        std::vector<double> values;
        for (int r = 0; r < runs; ++r) values.push_back(f(r));
        return median(values);
    };
    const auto at = [&](int way, int r) -> const Timing& {
        return times[static_cast<std::size_t>(way)][static_cast<std::size_t>(r)];
    };

    // The speed-up: img2pdf's wall time over smptool's, in the same run.
    std::printf("%-6s %-12s %12s %12s %12s %12s %16s\n", "cores", "CPUs", "smptool s", "smptool CPU", "img2pdf s",
                "img2pdf CPU", "speed-up");
    for (std::size_t c = 0; c < coreSets.size(); ++c) {
        const int ours = find(Ours, c);
        const int theirs = find(Theirs, c);
        std::printf("%-6zu %-12s %12.3f %12.3f", coreSets[c].size(), cpuList(coreSets[c]).c_str(),
                    med([&](int r) { return at(ours, r).wall; }), med([&](int r) { return at(ours, r).cpu; }));
        if (theirs < 0) {
            std::printf(" %12s %12s %16s\n", "-", "-", "-");
            continue;
        }
        const double speedUp = med([&](int r) { return at(theirs, r).wall / at(ours, r).wall; });
        std::printf(" %12.3f %12.3f %16.2f", med([&](int r) { return at(theirs, r).wall; }),
                    med([&](int r) { return at(theirs, r).cpu; }), speedUp);
        if (coreSets[c].size() == 15)
            std::printf("   goal at least %.1f: %s", GOAL_OVER_IMG2PDF,
                        speedUp >= GOAL_OVER_IMG2PDF ? "met" : "NOT met");
        std::printf("\n");
    }
    const int ours = find(Ours, 0);
    const int proofs = find(Proofs, 0);
    const double wholeOverProofs = med([&](int r) { return at(ours, r).wall / at(proofs, r).wall; });
    const double cpuOverProofs = med([&](int r) { return at(ours, r).cpu / at(proofs, r).cpu; });
    std::printf(
        "on CPU %s: the pages' proofs alone %.3f s (CPU %.3f s); smptool's whole conversion over them: %.3f "
        "in wall, %.3f in CPU   goal at most %.2f: %s in wall, %s in CPU\n",
        cpuList(coreSets[0]).c_str(), med([&](int r) { return at(proofs, r).wall; }),
        med([&](int r) { return at(proofs, r).cpu; }), wholeOverProofs, cpuOverProofs, GOAL_WHOLE_OVER_PROOFS,
        wholeOverProofs <= GOAL_WHOLE_OVER_PROOFS ? "met" : "NOT met",
        cpuOverProofs <= GOAL_WHOLE_OVER_PROOFS ? "met" : "NOT met");
    const int floorWay = find(Floor, 0);
    const int allCores = find(Ours, coreSets.size() - 1);
    const double cores = static_cast<double>(coreSets.back().size());
    // On every core at the least: the proofs shared out over the cores,
    // then the document's I/O.
    const double leastOnAll = med([&](int r) { return at(proofs, r).wall / cores + at(floorWay, r).wall; });
    std::printf(
        "the document's I/O floor (its bytes into an unnamed file, fdatasync, link, folder fsync): %.3f s "
        "(CPU %.3f s); on %zu cores the proofs shared out plus the floor: %.3f s, smptool over it %.2f\n",
        med([&](int r) { return at(floorWay, r).wall; }), med([&](int r) { return at(floorWay, r).cpu; }),
        coreSets.back().size(), leastOnAll,
        med([&](int r) { return at(allCores, r).wall / (at(proofs, r).wall / cores + at(floorWay, r).wall); }));
    const std::uintmax_t ourBytes = times[static_cast<std::size_t>(ours)].back().bytes;
    std::printf("bytes: smptool %ju", ourBytes);
    if (const int theirs = find(Theirs, 0); theirs >= 0) {
        const std::uintmax_t theirBytes = times[static_cast<std::size_t>(theirs)].back().bytes;
        std::printf(", img2pdf %ju (smptool's is %.3f of it)", theirBytes,
                    static_cast<double>(ourBytes) / static_cast<double>(theirBytes));
    }
    std::printf(
        "\n(medians of %d runs, the ways in turn; speed-up: img2pdf's seconds over smptool's; ratios within each run; "
        "pages counted by qpdf; CPU: user + sys)\n",
        runs);
}

}  // namespace
}  // namespace tarn::bench

int main(int argc, char** argv) {
    using namespace tarn::bench;
    int runs = 3;
    bool keep = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--runs" && i + 1 < argc) {
            runs = std::atoi(argv[++i]);
        } else if (arg == "--keep") {
            keep = true;
        } else {
            die("unknown argument " + arg + " (usage: document_bench [--runs R] [--keep])");
        }
    }
    if (runs < 1) die("--runs must be at least 1");
    workTree().keep = keep;
    MachineNote note;
    note.start(-1, "not pinned (the one-document section pins each way itself)");
    std::printf("document_bench: load average (1, 5, 15 min) at the start: %s\n", loadAverage().c_str());
    installLibtiffHandlers();
    const Archive archive = makeArchive();
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    std::printf("%d pages of 1728 x 2292 SMP G4, one output each (files/s, best of %d)\n", PAGES, RUNS);
    std::printf("%-8s %14s %14s %14s %10s %10s\n", "threads", "batch (TIFF)", "carried PDF", "carried TIFF",
                "PDF/batch", "TIFF/batch");
    for (const unsigned threads : {1u, cores}) {
        const double batch = perFileRate(archive, threads, "batch");
        const double pdf = perFileRate(archive, threads, "pdf");
        const double tiff = perFileRate(archive, threads, "tiff");
        std::printf("%-8u %14.1f %14.1f %14.1f %10.2f %10.2f\n", threads, batch, pdf, tiff, pdf / batch, tiff / batch);
    }
    std::printf("load average: %s\n", loadAverage().c_str());
    std::fflush(stdout);
    compareOneDocument(archive.root, runs);
    note.finish();
    std::printf("%s", note.text().c_str());
    removeWorkTree();
    if (keep) std::printf("kept %s\n", archive.root.c_str());
    return 0;
}
