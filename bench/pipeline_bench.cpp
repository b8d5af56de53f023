// SPDX-License-Identifier: MIT
// The pipeline benchmark: smptool batch into one PDF a folder, judged
// against its limit (the codec's own work on the same pages plus the
// least I/O the same durable outputs take) and against its peers on the
// same pages, every figure of a tree from the same run, the ways taking
// turns.
//
// Trees of SMP pages on disk, one of each kind: Group 4 fax pages, Group 3
// 1D fax pages, Group 3 2D fax pages, 300 dpi Group 4 letters, and
// archive_bench's mix (bench/smp_pages.h), F pages a folder. For each:
//   - smptool: `smptool batch SRC DST --to pdf --join-folders -j 1` as a
//     program into a fresh DST with durable outputs (the default), the
//     pages counted from its documents through qpdf; beside it the same
//     command on an empty tree (the process's start alone);
//   - the codec: what smptool does to each page's stream for PDF, in this
//     process on the pages held in memory, no I/O: a Group 4 page's strict
//     proof for the PDF target (checkCodedStream), a Group 3 page coded as
//     Group 4 from its changes (transcodeToG4);
//   - the I/O floor: for each folder as many bytes as smptool's PDF of it
//     holds written into one unnamed file (O_TMPFILE), fdatasync, linked to
//     its name, the folder flushed as smptool flushes it (every few hundred
//     names and at the end);
//   - the peers on the same pages as Group 4 TIFF files (a Group 4 page's
//     own stream stored as it is; a Group 3 page coded as Group 4 by
//     libtiff), which prove nothing and flush nothing: img2pdf as a library
//     (one python3 process a tree calling img2pdf.convert a folder), the
//     img2pdf command once a folder, and tiff2pdf once a folder on one
//     multi-page Group 4 TIFF of the folder's pages.
// Reported, per tree, the medians over the runs: CPU (user + sys; a child's
// from wait4, our own thread's from its clock) and wall time per page,
// bytes per page, pipeline / (codec + floor) (the goal: at most 1.10) and
// smptool over each peer (the goal: below 1, in CPU and in wall); the
// ratios are taken within each run and their median given. A peer missing
// from the machine is said to be missing.
//
//   pipeline_bench [--pages N] [--per-folder F] [--runs R] [--trees LIST]
//                  [--dir FOLDER] [--keep]
// LIST: any of g4,g3-1d,g3-2d,letters,mix (default: all).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/libtiff_codec.h"
#include "bench/machine_state.h"
#include "bench/smp_pages.h"
#include "bench/timed_child.h"
#include "samples/smp_file_builder.h"
#include "tools/smptool/output/output_sync.h"
#include "tools/smptool/pages/coded_stream.h"

namespace tarn::bench {
namespace {

namespace fs = std::filesystem;

constexpr double GOAL_PIPELINE_OVER_LIMIT = 1.10;
constexpr const char* PYTHON = "/usr/bin/python3";

[[noreturn]] void die(const std::string& what) { dieRemovingWorkTree("pipeline_bench", what); }

// ---- The trees ----------------------------------------------------------

struct TreeKind {
    const char* id;     // for --trees
    const char* title;  // in the tables
    std::function<MixedPage(int)> page;
};

const std::vector<TreeKind>& treeKinds() {
    static const std::vector<TreeKind> kinds = {
        {"g4", "G4 fax",
         [](int i) {
             return MixedPage{&FAX_PAGE, &SMP_G4, i % DISTINCT_PAGES};
         }},
        {"g3-1d", "G3 1D fax",
         [](int i) {
             return MixedPage{&FAX_PAGE, &SMP_G3_1D, i % DISTINCT_PAGES};
         }},
        {"g3-2d", "G3 2D fax",
         [](int i) {
             return MixedPage{&FAX_PAGE, &SMP_G3_2D, i % DISTINCT_PAGES};
         }},
        {"letters", "G4 letters 300 dpi",
         [](int i) {
             return MixedPage{&LETTER_PAGE, &SMP_G4, i % DISTINCT_PAGES};
         }},
        {"mix", "archive mix", archiveMixPage},
    };
    return kinds;
}

struct Settings {
    int pages = 100;  // a tree
    int perFolder = 10;
    int runs = 3;
    std::vector<const TreeKind*> trees;
    fs::path dir;
    bool keep = false;
};

Settings parseSettings(int argc, char** argv) {
    Settings s;
    std::string trees = "g4,g3-1d,g3-2d,letters,mix";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) die(arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--pages") {
            s.pages = std::atoi(value().c_str());
        } else if (arg == "--per-folder") {
            s.perFolder = std::atoi(value().c_str());
        } else if (arg == "--runs") {
            s.runs = std::atoi(value().c_str());
        } else if (arg == "--trees") {
            trees = value();
        } else if (arg == "--dir") {
            s.dir = value();
        } else if (arg == "--keep") {
            s.keep = true;
        } else {
            die("unknown argument " + arg +
                " (usage: pipeline_bench [--pages N] [--per-folder F] [--runs R] "
                "[--trees g4,g3-1d,g3-2d,letters,mix] [--dir FOLDER] [--keep])");
        }
    }
    if (s.pages < 1 || s.perFolder < 1 || s.runs < 1) die("--pages, --per-folder and --runs must be at least 1");
    for (std::size_t at = 0; at <= trees.size();) {
        const std::size_t comma = std::min(trees.find(',', at), trees.size());
        const std::string id = trees.substr(at, comma - at);
        const auto kind =
            std::find_if(treeKinds().begin(), treeKinds().end(), [&](const TreeKind& k) { return id == k.id; });
        if (kind == treeKinds().end()) die("--trees takes g4, g3-1d, g3-2d, letters and mix, not " + id);
        s.trees.push_back(&*kind);
        at = comma + 1;
    }
    if (s.dir.empty()) s.dir = fs::temp_directory_path() / ("tarn-pipeline-bench-" + std::to_string(::getpid()));
    // The tree is removed at the end: never a folder that holds anything.
    std::error_code error;
    if (fs::exists(s.dir, error) && !fs::is_empty(s.dir, error)) die(s.dir.string() + " is not empty");
    return s;
}

// Every distinct page in every coding, and as a Group 4 TIFF, made once.
class PageStore {
public:
    struct Entry {
        Page pixels;
        std::map<codec::CcittCoding, std::vector<std::uint8_t>> smp;
        std::vector<std::uint8_t> g4;         // our Group 4 stream
        std::vector<std::uint8_t> libtiffG4;  // libtiff's Group 4 TIFF of the rows
        std::vector<std::uint8_t> g4Tiff;     // our stream in a TIFF, stored as it is
    };

    const Entry& entry(const PageKind& kind, int distinct) {
        std::unique_ptr<Entry>& e = entries_[{&kind, distinct}];
        if (e == nullptr) {
            e = std::make_unique<Entry>();
            e->pixels = archiveTextPage(kind, distinct);
            for (const SmpCoding& coding : SMP_CODINGS)
                e->smp[coding.coding] = smpFileOf(e->pixels, kind, coding, codedPage(e->pixels, kind, coding.coding));
            e->g4 = codedPage(e->pixels, kind, codec::CcittCoding::G4);
            e->g4Tiff = makeG4Tiff({tiffPage(kind, *e, true)});
            e->libtiffG4 = makeG4Tiff({tiffPage(kind, *e, false)});
            if (e->g4Tiff.empty() || e->libtiffG4.empty()) die("libtiff cannot write a Group 4 TIFF");
        }
        return *e;
    }

    // The page as the peers get it: a Group 4 page's own stream, a Group 3
    // page's rows coded as Group 4 by libtiff.
    static G4TiffPage tiffPage(const PageKind& kind, const Entry& e, bool fromOurG4) {
        G4TiffPage page;
        page.width = kind.width;
        page.height = kind.height;
        page.xDpi = kind.xDpi;
        page.yDpi = kind.yDpi;
        if (fromOurG4) {
            page.g4 = &e.g4;
        } else {
            page.rows = e.pixels.bits.data();
            page.rowsSize = e.pixels.bits.size();
        }
        return page;
    }

private:
    std::map<std::pair<const PageKind*, int>, std::unique_ptr<Entry>> entries_;
};

// A page as the codec measure holds it: its own copy of the SMP file's
// bytes, as smptool has its own mapped file a page.
struct HeldPage {
    codec::CcittCoding coding;
    std::int32_t width;
    std::int32_t height;
    std::vector<std::uint8_t> smp;
};

struct Folder {
    std::string name;
    int pages = 0;
    std::uintmax_t pdfBytes = 0;  // smptool's document of it, from the first run
};

struct Tree {
    const TreeKind* kind = nullptr;
    fs::path root;
    fs::path source;  // SMP pages, a folder of F
    fs::path empty;   // no pages: smptool's start alone
    fs::path tiffs;   // the same folders of single-page Group 4 TIFFs
    fs::path multi;   // one multi-page Group 4 TIFF a folder
    std::vector<Folder> folders;
    std::vector<HeldPage> held;
    std::uintmax_t smpBytes = 0;
    std::map<std::string, int> mix;
    int pages() const { return static_cast<int>(held.size()); }
};

void writeOrDie(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::string error;
    if (!writeWholeFile(path.string(), bytes.data(), bytes.size(), error)) die("cannot write " + error);
}

// The file of a folder's page `number` (from 1): p1.smp, p2.smp, ...
std::string pageFile(int number, const char* extension) {
    char name[32];
    std::snprintf(name, sizeof name, "p%d.%s", number, extension);
    return name;
}

Tree buildTree(const Settings& s, const TreeKind& kind, PageStore& store) {
    Tree tree;
    tree.kind = &kind;
    tree.root = s.dir / kind.id;
    tree.source = tree.root / "src";
    tree.empty = tree.root / "empty";
    tree.tiffs = tree.root / "tiff";
    tree.multi = tree.root / "multi";
    fs::create_directories(tree.empty);
    fs::create_directories(tree.multi);
    std::vector<G4TiffPage> folderPages;
    for (int i = 0; i < s.pages; ++i) {
        const MixedPage mixed = kind.page(i);
        const PageStore::Entry& e = store.entry(*mixed.kind, mixed.distinct);
        if (i % s.perFolder == 0) {
            char name[32];
            std::snprintf(name, sizeof name, "folder%05d", i / s.perFolder);
            tree.folders.push_back({name, 0, 0});
            fs::create_directories(tree.source / name);
            fs::create_directories(tree.tiffs / name);
        }
        Folder& folder = tree.folders.back();
        ++folder.pages;
        const std::vector<std::uint8_t>& smp = e.smp.at(mixed.coding->coding);
        writeOrDie(tree.source / folder.name / pageFile(folder.pages, "smp"), smp);
        const bool g4 = mixed.coding->coding == codec::CcittCoding::G4;
        writeOrDie(tree.tiffs / folder.name / pageFile(folder.pages, "tif"), g4 ? e.g4Tiff : e.libtiffG4);
        folderPages.push_back(PageStore::tiffPage(*mixed.kind, e, g4));
        if (folder.pages == s.perFolder || i + 1 == s.pages) {
            const std::vector<std::uint8_t> multi = makeG4Tiff(folderPages);
            if (multi.empty()) die("libtiff cannot write a multi-page Group 4 TIFF");
            writeOrDie(tree.multi / (folder.name + ".tif"), multi);
            folderPages.clear();
        }
        tree.held.push_back({mixed.coding->coding, mixed.kind->width, mixed.kind->height, smp});
        tree.smpBytes += smp.size();
        ++tree.mix[std::string(mixed.kind->name) + ", " + mixed.coding->name];
    }
    return tree;
}

// ---- The ways -----------------------------------------------------------

enum Way { Smptool, Start, Codec, Floor, Img2pdfLibrary, Img2pdfCommand, Tiff2pdf };
constexpr int WAYS = Tiff2pdf + 1;

const char* wayName(int way) {
    switch (way) {
        case Smptool: return "smptool batch -j 1";
        case Start: return "  its start (empty tree)";
        case Codec: return "codec in process";
        case Floor: return "I/O floor";
        case Img2pdfLibrary: return "img2pdf library";
        case Img2pdfCommand: return "img2pdf command";
        case Tiff2pdf: return "tiff2pdf";
    }
    return "?";
}

const char* wayShortName(int way) {
    switch (way) {
        case Smptool: return "smptool";
        case Start: return "start";
        case Codec: return "codec";
        case Floor: return "floor";
        case Img2pdfLibrary: return "img2pdf.lib";
        case Img2pdfCommand: return "img2pdf.cmd";
        case Tiff2pdf: return "tiff2pdf";
    }
    return "?";
}

struct Figures {
    bool ok = false;
    std::string failure;
    double cpu = 0;  // seconds
    double wall = 0;
    std::uintmax_t bytes = 0;  // written
};

struct Tools {
    std::string smptool;
    std::string img2pdf;         // the img2pdf script, run by PYTHON
    bool img2pdfModule = false;  // PYTHON can import img2pdf
    std::string tiff2pdf;
    std::string stderrPath;
    bool has(int way) const {
        switch (way) {
            case Img2pdfLibrary: return img2pdfModule;
            case Img2pdfCommand: return !img2pdf.empty();
            case Tiff2pdf: return !tiff2pdf.empty();
            default: return true;
        }
    }
};

// A fresh, empty output folder, what earlier runs wrote gone to disk first
// so that its write-back does not fall in this run's timing.
fs::path freshOutput(const Tree& tree, int way) {
    const fs::path out = tree.root / (std::string("out-") + wayShortName(way));
    fs::remove_all(out);
    ::sync();
    return out;
}

// The documents in `out` are one a folder of the tree, `folder.pdf`, each
// with the folder's pages, as qpdf counts them; their bytes.
std::uintmax_t checkDocuments(const Tree& tree, const fs::path& out, const char* who) {
    std::uintmax_t bytes = 0;
    int documents = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(out)) {
        if (entry.path().extension() == ".pdf") ++documents;
    }
    if (documents != static_cast<int>(tree.folders.size()))
        die(std::string(who) + " wrote " + std::to_string(documents) + " documents for " +
            std::to_string(tree.folders.size()) + " folders");
    for (const Folder& folder : tree.folders) {
        const fs::path pdf = out / (folder.name + ".pdf");
        std::string error;
        const long pages = pdfPageCount(pdf.string(), error);
        if (pages < 0) die(pdf.string() + " (" + who + "): qpdf cannot read it: " + error);
        if (pages != folder.pages)
            die(pdf.string() + " (" + who + ") holds " + std::to_string(pages) + " pages of " +
                std::to_string(folder.pages));
        bytes += fs::file_size(pdf);
    }
    return bytes;
}

Figures fromChild(const ChildRun& child) {
    Figures f;
    f.ok = child.ok;
    f.failure = child.failure;
    f.cpu = child.cpuSeconds;
    f.wall = child.wallSeconds;
    return f;
}

Figures runSmptool(const Tools& tools, Tree& tree, bool first) {
    const fs::path out = freshOutput(tree, Smptool);
    const ChildRun child = runChild(
        {tools.smptool, "batch", tree.source.string(), out.string(), "--to", "pdf", "--join-folders", "-j", "1"}, {},
        tools.stderrPath);
    if (!child.ok) die("smptool batch failed: " + child.failure);
    Figures f = fromChild(child);
    f.bytes = checkDocuments(tree, out, "smptool");
    if (first) {
        for (Folder& folder : tree.folders) folder.pdfBytes = fs::file_size(out / (folder.name + ".pdf"));
    }
    return f;
}

Figures runStart(const Tools& tools, const Tree& tree) {
    const fs::path out = freshOutput(tree, Start);
    const ChildRun child = runChild(
        {tools.smptool, "batch", tree.empty.string(), out.string(), "--to", "pdf", "--join-folders", "-j", "1"}, {},
        tools.stderrPath);
    if (!child.ok) die("smptool batch of an empty tree failed: " + child.failure);
    return fromChild(child);
}

// What smptool does to each page's stream for a PDF output, alone: a Group
// 4 stream proven strictly for the PDF target, rows measured and not drawn;
// a Group 3 stream coded as Group 4 from its changes, which proves it too.
Figures runCodec(const Tree& tree) {
    Figures f;
    const double cpuStart = threadCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    for (const HeldPage& page : tree.held) {
        const std::uint8_t* stream = page.smp.data() + samples::SMP_HEADER_SIZE;
        const std::size_t size = page.smp.size() - samples::SMP_HEADER_SIZE;
        if (page.coding == codec::CcittCoding::G4) {
            const smptool::StreamCheckResult checked = smptool::checkCodedStream(
                page.coding, stream, size, page.width, page.height, nullptr, codec::CarryTarget::Pdf);
            if (checked.check != smptool::StreamCheck::Whole || !checked.stream.carriable)
                die("a Group 4 page is not proven for PDF: " + checked.reason + checked.stream.notCarriable);
        } else {
            smptool::CodedStream g4;
            if (!smptool::transcodeToG4(page.coding, stream, size, page.width, page.height, g4) || g4.bytes.empty())
                die("a Group 3 page is not coded as Group 4");
        }
    }
    f.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    f.cpu = threadCpuSeconds() - cpuStart;
    f.ok = true;
    return f;
}

// The least smptool's durable outputs take: each document's bytes into an
// unnamed file, its data flushed, the file linked to its name, and the
// folder flushed every DEFAULT_FOLDER_BATCH names and at the end, as the
// batch flushes its folders.
Figures runFloor(const Tree& tree, const std::vector<std::uint8_t>& content) {
    const fs::path out = freshOutput(tree, Floor);
    fs::create_directories(out);
    Figures f;
    std::string error;
    const double cpuStart = threadCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    std::size_t unflushed = 0;
    for (const Folder& document : tree.folders) {
        if (!writeDurably(out.string(), document.name + ".pdf", content, document.pdfBytes, error)) die(error);
        f.bytes += document.pdfBytes;
        if (++unflushed == smptool::OutputSync::DEFAULT_FOLDER_BATCH) {
            if (!flushFolder(out.string(), error)) die(error);
            unflushed = 0;
        }
    }
    if (unflushed > 0 && !flushFolder(out.string(), error)) die(error);
    f.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    f.cpu = threadCpuSeconds() - cpuStart;
    f.ok = true;
    return f;
}

// img2pdf's own Python interface, one process for the whole tree: a folder's
// TIFF files (in the order of their names) into one PDF, folder after folder.
constexpr const char* IMG2PDF_LOOP = R"(import os, sys, img2pdf
source, destination = sys.argv[1], sys.argv[2]
os.makedirs(destination)
for folder in sorted(os.listdir(source)):
    inputs = os.path.join(source, folder)
    pages = sorted(os.path.join(inputs, name) for name in os.listdir(inputs))
    with open(os.path.join(destination, folder + ".pdf"), "wb") as out:
        out.write(img2pdf.convert(pages))
)";

Figures runPeer(const Tools& tools, const Tree& tree, int way) {
    const fs::path out = freshOutput(tree, way);
    Figures f;
    f.ok = true;
    const auto add = [&](const ChildRun& child) {
        f.cpu += child.cpuSeconds;
        f.wall += child.wallSeconds;
        if (!child.ok && f.ok) {
            f.ok = false;
            f.failure = child.failure;
        }
    };
    if (way == Img2pdfLibrary) {
        add(runChild({PYTHON, "-c", IMG2PDF_LOOP, tree.tiffs.string(), out.string()}, {}, tools.stderrPath));
    } else {
        fs::create_directories(out);
        for (const Folder& folder : tree.folders) {
            const std::string pdf = (out / (folder.name + ".pdf")).string();
            if (way == Img2pdfCommand) {
                std::vector<std::string> argv = {PYTHON, tools.img2pdf};
                for (int p = 1; p <= folder.pages; ++p)
                    argv.push_back((tree.tiffs / folder.name / pageFile(p, "tif")).string());
                argv.insert(argv.end(), {"-o", pdf});
                add(runChild(argv, {}, tools.stderrPath));
            } else {
                add(runChild({tools.tiff2pdf, "-o", pdf, (tree.multi / (folder.name + ".tif")).string()}, {},
                             tools.stderrPath));
            }
            if (!f.ok) break;
        }
    }
    if (f.ok) f.bytes = checkDocuments(tree, out, wayShortName(way));
    return f;
}

// ---- The report ---------------------------------------------------------

struct Result {
    std::vector<Figures> runs[WAYS];
};

// The median over the runs of one figure, or of a ratio taken within each
// run; negative when a run lacks it.
double medianOf(const Result& r, const std::function<double(const Figures* ways)>& figure) {
    std::vector<double> values;
    const std::size_t runs = r.runs[Smptool].size();
    for (std::size_t i = 0; i < runs; ++i) {
        Figures ways[WAYS];
        for (int w = 0; w < WAYS; ++w) {
            if (i >= r.runs[w].size() || !r.runs[w][i].ok) {
                if (w == Smptool || w == Codec || w == Floor || w == Start) return -1;
                ways[w] = Figures{};
                continue;
            }
            ways[w] = r.runs[w][i];
        }
        const double value = figure(ways);
        if (value < 0) return -1;
        values.push_back(value);
    }
    return values.empty() ? -1 : median(values);
}

std::string perPage(double seconds, int pages) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", 1000 * seconds / pages);
    return text;
}

// A ratio against its goal; a negative ratio is one not judged (its peer
// missing, or failed).
struct Goal {
    double ratio;
    double limit;
    bool strict;  // below the limit, rather than at most
    bool judged() const { return ratio >= 0; }
    bool met() const { return judged() && (strict ? ratio < limit : ratio <= limit); }
};

std::vector<Goal> reportTree(const Tree& tree, const Result& r, const Tools& tools) {
    const int pages = tree.pages();
    std::printf("\n== %s: %d pages in %zu folders, %.1f MB of SMP ==\n", tree.kind->title, pages, tree.folders.size(),
                static_cast<double>(tree.smpBytes) / 1e6);
    for (const auto& [kind, count] : tree.mix) std::printf("   %5d  %s\n", count, kind.c_str());
    std::printf("%-30s %12s %13s %9s   %s\n", "", "CPU ms/page", "wall ms/page", "KB/page", "(medians of the runs)");
    const auto line = [&](int way, const char* note) {
        if (!tools.has(way)) {
            std::printf("%-30s %12s %13s %9s   missing on this machine\n", wayName(way), "-", "-", "-");
            return;
        }
        const double cpu = medianOf(r, [&](const Figures* w) { return w[way].ok ? w[way].cpu : -1; });
        const double wall = medianOf(r, [&](const Figures* w) { return w[way].ok ? w[way].wall : -1; });
        if (cpu < 0) {
            std::string failure = "failed";
            for (const Figures& f : r.runs[way])
                if (!f.ok) failure = "failed: " + f.failure;
            std::printf("%-30s %12s %13s %9s   %s\n", wayName(way), "-", "-", "-", failure.c_str());
            return;
        }
        char bytes[32] = "-";
        if (!r.runs[way].empty() && r.runs[way].back().bytes > 0)
            std::snprintf(bytes, sizeof bytes, "%.1f", static_cast<double>(r.runs[way].back().bytes) / pages / 1e3);
        std::printf("%-30s %12s %13s %9s   %s\n", wayName(way), perPage(cpu, pages).c_str(),
                    perPage(wall, pages).c_str(), bytes, note);
    };
    line(Smptool, "durable outputs, pages counted by qpdf");
    {
        const double cpu = medianOf(r, [](const Figures* w) { return w[Start].cpu; });
        const double wall = medianOf(r, [](const Figures* w) { return w[Start].wall; });
        char note[64];
        std::snprintf(note, sizeof note, "a process: %.1f ms CPU, %.1f ms wall", 1000 * cpu, 1000 * wall);
        line(Start, note);
    }
    line(Codec, "proof for PDF (G4), transcodeToG4 (G3), pages in memory");
    line(Floor, "unnamed file, fdatasync, link, folder fsync");
    const double limitCpu = medianOf(r, [](const Figures* w) { return w[Codec].cpu + w[Floor].cpu; });
    const double limitWall = medianOf(r, [](const Figures* w) { return w[Codec].wall + w[Floor].wall; });
    std::printf("%-30s %12s %13s\n", "codec + floor", perPage(limitCpu, pages).c_str(),
                perPage(limitWall, pages).c_str());
    const double overCpu = medianOf(r, [](const Figures* w) { return w[Smptool].cpu / (w[Codec].cpu + w[Floor].cpu); });
    const double overWall =
        medianOf(r, [](const Figures* w) { return w[Smptool].wall / (w[Codec].wall + w[Floor].wall); });
    // Two a column of the summary: the pipeline, then each peer; CPU, wall.
    std::vector<Goal> goals = {
        {overCpu, GOAL_PIPELINE_OVER_LIMIT, false},
        {overWall, GOAL_PIPELINE_OVER_LIMIT, false},
    };
    std::printf("%-30s %12.3f %13.3f   goal at most %.2f: %s in CPU, %s in wall\n", "pipeline / (codec + floor)",
                overCpu, overWall, GOAL_PIPELINE_OVER_LIMIT, goals[0].met() ? "met" : "NOT met",
                goals[1].met() ? "met" : "NOT met");
    std::printf("peers, on the same pages as Group 4 TIFF files (no proof, no flush):\n");
    for (const int way : {Img2pdfLibrary, Img2pdfCommand, Tiff2pdf}) {
        const char* note = way == Img2pdfLibrary   ? "one python3 process, img2pdf.convert a folder"
                           : way == Img2pdfCommand ? "one process a folder"
                                                   : "one process a folder, on a multi-page G4 TIFF";
        line(way, note);
        const double cpu = medianOf(r, [&](const Figures* w) { return w[way].ok ? w[Smptool].cpu / w[way].cpu : -1; });
        const double wall =
            medianOf(r, [&](const Figures* w) { return w[way].ok ? w[Smptool].wall / w[way].wall : -1; });
        const Goal inCpu{tools.has(way) ? cpu : -1, 1.0, true};
        const Goal inWall{tools.has(way) ? wall : -1, 1.0, true};
        if (inCpu.judged())
            std::printf("%-30s %12.3f %13.3f   goal below 1: %s in CPU, %s in wall\n", "  smptool / it", cpu, wall,
                        inCpu.met() ? "met" : "NOT met", inWall.met() ? "met" : "NOT met");
        goals.push_back(inCpu);
        goals.push_back(inWall);
    }
    return goals;
}

// The floor's bytes, one write a document: as many as the tree's largest
// document holds, a document of smptool's over and over.
void fillFloorContent(const Tree& tree, std::vector<std::uint8_t>& content) {
    std::uintmax_t largest = 0;
    for (const Folder& folder : tree.folders) largest = std::max(largest, folder.pdfBytes);
    if (content.size() >= largest) return;
    const fs::path pdf = tree.root / "out-smptool" / (tree.folders.front().name + ".pdf");
    std::FILE* in = std::fopen(pdf.c_str(), "rb");
    if (in == nullptr) die("cannot read " + pdf.string());
    std::vector<std::uint8_t> document(static_cast<std::size_t>(fs::file_size(pdf)));
    const std::size_t got = std::fread(document.data(), 1, document.size(), in);
    std::fclose(in);
    if (got == 0 || got != document.size()) die("cannot read " + pdf.string());
    content.resize(static_cast<std::size_t>(largest));
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = document[i % got];
}

int run(int argc, char** argv) {
    const Settings s = parseSettings(argc, argv);
    MachineNote note;
    note.start(-1, "not pinned");
    std::printf("pipeline_bench: load average (1, 5, 15 min) at the start: %s\n", loadAverage().c_str());

    Tools tools;
    tools.smptool = (fs::read_symlink("/proc/self/exe").parent_path() / "smptool").string();
    if (!fs::exists(tools.smptool)) die(tools.smptool + " is not built");
    fs::create_directories(s.dir);
    workTree().path = s.dir.string();
    workTree().keep = s.keep;
    tools.stderrPath = (s.dir / "stderr.txt").string();
    const bool python = ::access(PYTHON, X_OK) == 0;
    tools.img2pdfModule = python && runChild({PYTHON, "-c", "import img2pdf"}, {}, tools.stderrPath).ok;
    if (python) tools.img2pdf = findOnPath("img2pdf");
    tools.tiff2pdf = findOnPath("tiff2pdf");
    for (const int way : {Img2pdfLibrary, Img2pdfCommand, Tiff2pdf})
        if (!tools.has(way)) std::printf("peer missing on this machine: %s\n", wayName(way));

    installLibtiffHandlers();
    PageStore store;
    std::vector<Tree> trees;
    for (const TreeKind* kind : s.trees) trees.push_back(buildTree(s, *kind, store));
    std::vector<std::uint8_t> content;  // the floor's bytes

    std::vector<int> ways;
    for (int way = 0; way < WAYS; ++way)
        if (tools.has(way)) ways.push_back(way);
    std::vector<Result> results(trees.size());
    std::printf("%d trees of %d pages, %d a folder, under %s; a first run untimed, then %d timed\n",
                static_cast<int>(trees.size()), s.pages, s.perFolder, s.dir.c_str(), s.runs);
    std::printf("each run, each tree: its ways in turn, from a different one each time; CPU/wall ms a page\n");
    for (int run = 0; run <= s.runs; ++run) {
        for (std::size_t t = 0; t < trees.size(); ++t) {
            Tree& tree = trees[t];
            const std::string loadBefore = loadAverage();
            Figures figures[WAYS];
            // The first run finds smptool's document sizes before the floor
            // needs them; later runs start from a different way each time.
            std::vector<int> order = ways;
            if (run > 0)
                std::rotate(order.begin(), order.begin() + static_cast<long>((run + t) % order.size()), order.end());
            else
                std::stable_partition(order.begin(), order.end(), [](int w) { return w == Smptool; });
            for (const int way : order) {
                if (way == Floor) fillFloorContent(tree, content);
                switch (way) {
                    case Smptool: figures[way] = runSmptool(tools, tree, run == 0); break;
                    case Start: figures[way] = runStart(tools, tree); break;
                    case Codec: figures[way] = runCodec(tree); break;
                    case Floor: figures[way] = runFloor(tree, content); break;
                    default: figures[way] = runPeer(tools, tree, way); break;
                }
            }
            std::printf("%-5s %-19s", run == 0 ? "first" : std::to_string(run).c_str(), tree.kind->title);
            for (const int way : ways) {
                if (figures[way].ok) {
                    const double divide = way == Start ? 1.0 : tree.pages();
                    std::printf(" %s %.2f/%.2f", wayShortName(way), 1000 * figures[way].cpu / divide,
                                1000 * figures[way].wall / divide);
                } else {
                    std::printf(" %s failed", wayShortName(way));
                }
                if (run > 0) results[t].runs[way].push_back(figures[way]);
            }
            std::printf("  load %s -> %s\n", loadBefore.c_str(), loadAverage().c_str());
            std::fflush(stdout);
        }
    }
    std::printf("(start: ms a process, not a page)\n");

    std::vector<std::pair<const Tree*, std::vector<Goal>>> goals;
    for (std::size_t t = 0; t < trees.size(); ++t)
        goals.emplace_back(&trees[t], reportTree(trees[t], results[t], tools));

    std::printf("\n== goals (medians of %d runs): pipeline/(codec+floor) at most %.2f, smptool/peer below 1 ==\n",
                s.runs, GOAL_PIPELINE_OVER_LIMIT);
    std::printf("%-20s %-21s  %-21s  %-21s  %s\n", "", "pipeline/(codec+fl.)", "smptool/img2pdf lib.",
                "smptool/img2pdf cmd.", "smptool/tiff2pdf");
    std::printf("%-20s", "tree");
    for (int column = 0; column < 4; ++column) std::printf(column < 3 ? " %-10s %-10s" : " %-10s %s\n", "CPU", "wall");
    int met = 0;
    int judged = 0;
    for (const auto& [tree, list] : goals) {
        std::printf("%-20s", tree->kind->title);
        for (const Goal& goal : list) {
            if (goal.judged()) {
                std::printf(" %6.3f %-3s", goal.ratio, goal.met() ? "ok" : "NO");
            } else {
                std::printf(" %-10s", "-");
            }
            met += goal.met() ? 1 : 0;
            judged += goal.judged() ? 1 : 0;
        }
        std::printf("\n");
    }
    std::printf("goals met: %d of %d", met, judged);
    const int unjudged = static_cast<int>(goals.size() * goals.front().second.size()) - judged;
    if (unjudged > 0) std::printf(" (%d not judged: a peer missing or failed)", unjudged);
    std::printf("\n");
    note.finish();
    std::printf("%s", note.text().c_str());

    removeWorkTree();
    if (s.keep) std::printf("kept %s\n", s.dir.c_str());
    return 0;
}

}  // namespace
}  // namespace tarn::bench

int main(int argc, char** argv) { return tarn::bench::run(argc, argv); }
