// SPDX-License-Identifier: MIT
#include "tools/smptool/pages/document_options.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <filesystem>

#include "toolkit/hostlib/utf8_path.h"

namespace tarn::smptool {

namespace {

// Turns typed text into resolutions, paper sizes and page fits, and applies them to images. The
// resolution and paper parsers split at the first x and build on one strict number reader, so a
// stray character makes the result empty instead of a partial value. Lengths become points while
// parsing, so placement works in a single unit. Nothing here keeps state between calls.
constexpr double POINTS_PER_INCH = 72;
// The sides PDF readers take at one point a unit.
constexpr double MIN_PAPER_POINTS = 3;
constexpr double MAX_PAPER_POINTS = 14400;

// The four-iterator form also compares lengths, so "A" does not match "A4"; the unsigned char
// parameters keep std::tolower defined for bytes above 127.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

// The whole of `text` as a number; nothing for anything else.
template <typename Number>
std::optional<Number> wholeNumber(std::string_view text) {
    Number value{};
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, value);
    // from_chars stops at the first character it cannot use and still reports success, so "300dpi"
    // is refused only by the test that the end was reached.
    if (error != std::errc() || at != end) return std::nullopt;
    return value;
}

std::optional<int> dpi(std::string_view text) {
    const std::optional<int> value = wholeNumber<int>(text);
    if (!value || *value < 1 || *value > MAX_DPI) return std::nullopt;
    return value;
}

struct NamedPaper {
    const char* name;
    double width;  // points
    double height;
};

// ISO 216 sizes in millimetres (rounded to points below), the US ones in inches.
constexpr double MM = POINTS_PER_INCH / 25.4;
const NamedPaper NAMED_PAPERS[] = {
    {"A3", 297 * MM, 420 * MM},    {"A4", 210 * MM, 297 * MM},   {"A5", 148 * MM, 210 * MM},
    {"Letter", 8.5 * 72, 11 * 72}, {"Legal", 8.5 * 72, 14 * 72},
};

struct Unit {
    const char* name;
    double points;
};
const Unit UNITS[] = {{"mm", MM}, {"cm", 10 * MM}, {"in", POINTS_PER_INCH}, {"pt", 1}};

// A side's number and, when it has one, its unit's size in points (0: none).
struct Side {
    double number = 0;
    double unit = 0;
};

std::optional<Side> side(std::string_view text) {
    Side parsed;
    for (const Unit& unit : UNITS) {
        const std::string_view name = unit.name;
        // The strict size test leaves at least one character for the number, so a bare "mm" keeps
        // its suffix and fails as a number below. No unit name ends in another, so the table's
        // order does not matter.
        if (text.size() > name.size() && equalsIgnoringCase(text.substr(text.size() - name.size()), name)) {
            parsed.unit = unit.points;
            text.remove_suffix(name.size());
            break;
        }
    }
    const std::optional<double> number = wholeNumber<double>(text);
    // from_chars also accepts "inf" and "nan" for doubles, hence the finite test.
    if (!number || !std::isfinite(*number) || *number <= 0) return std::nullopt;
    parsed.number = *number;
    return parsed;
}

bool paperFits(double points) { return points >= MIN_PAPER_POINTS && points <= MAX_PAPER_POINTS; }

}  // namespace

std::optional<Resolution> parseResolution(std::string_view text) {
    const std::size_t x = text.find_first_of("xX");
    if (x == std::string_view::npos) {
        const std::optional<int> both = dpi(text);
        if (!both) return std::nullopt;
        return Resolution{*both, *both};
    }
    const std::optional<int> across = dpi(text.substr(0, x));
    // Only the first x splits, so "204x196x100" leaves "196x100" here, which is no whole number,
    // and the text is refused.
    const std::optional<int> down = dpi(text.substr(x + 1));
    if (!across || !down) return std::nullopt;
    return Resolution{*across, *down};
}

std::string resolutionRefusal(const host::Image& image, std::int64_t largest, const char* format) {
    if (image.xResolution <= largest && image.yResolution <= largest && image.xResolution >= 0 &&
        image.yResolution >= 0) {
        return {};
    }
    return "a resolution of " + std::to_string(image.xResolution) + "x" + std::to_string(image.yResolution) +
           " dpi does not fit " + format + " (at most " + std::to_string(largest) +
           " dpi): --dpi gives the pages one that does";
}

void applyResolution(host::Image& image, const ResolutionOptions& options) {
    // A page with just one side set, such as 300x0, counts as having no resolution, so a fallback
    // replaces both sides.
    const bool has = image.xResolution > 0 && image.yResolution > 0;
    const std::optional<Resolution>& given = options.override ? options.override
                                             : has            ? std::nullopt
                                                              : options.fallback;
    if (!given) return;
    image.xResolution = given->x;
    image.yResolution = given->y;
}

std::optional<PaperSize> parsePaperSize(std::string_view text) {
    for (const NamedPaper& paper : NAMED_PAPERS) {
        if (equalsIgnoringCase(text, paper.name)) return PaperSize{paper.width, paper.height};
    }
    const std::size_t x = text.find_first_of("xX");
    if (x == std::string_view::npos) return std::nullopt;
    const std::optional<Side> across = side(text.substr(0, x));
    const std::optional<Side> down = side(text.substr(x + 1));
    // The unit may be given once, after both numbers ("210x297mm"), or after
    // each; a size without any unit is refused rather than guessed.
    if (!across || !down || down->unit == 0) return std::nullopt;
    // For "210x297mm" the first side borrows mm, giving about 595.3 x 841.9 points; "210mmx297"
    // was refused above, as only the first side may borrow.
    const double acrossUnit = across->unit != 0 ? across->unit : down->unit;
    const PaperSize paper{across->number * acrossUnit, down->number * down->unit};
    if (!paperFits(paper.width) || !paperFits(paper.height)) return std::nullopt;
    return paper;
}

std::optional<PageFit> parsePageFit(std::string_view text) {
    const std::vector<std::string> names = pageFitNames();
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The position in the list becomes the enumerator, so reordering either one alone would
        // silently swap fits.
        if (equalsIgnoringCase(text, names[i])) return static_cast<PageFit>(i);
    }
    return std::nullopt;
}

std::vector<std::string> pageFitNames() { return {"into", "fill", "shrink", "exact"}; }  // in PageFit's order

ImagePlacement placeImage(double imageWidth, double imageHeight, const PaperSize& paper, PageFit fit) {
    ImagePlacement placed{0, 0, paper.width, paper.height};
    if (fit == PageFit::Exact) return placed;
    // Both image sides must be above zero, as they divide here. A 200x100 image on 400x400 paper
    // has ratios 2 and 4: Into gives 400x200 at (0, 100), Fill 800x400 at (-200, 0), and Shrink
    // stays 200x100 at (100, 150).
    const double into = std::min(paper.width / imageWidth, paper.height / imageHeight);
    double scale = into;
    if (fit == PageFit::Fill) scale = std::max(paper.width / imageWidth, paper.height / imageHeight);
    if (fit == PageFit::Shrink) scale = std::min(1.0, into);
    placed.width = imageWidth * scale;
    placed.height = imageHeight * scale;
    placed.x = (paper.width - placed.width) / 2;
    placed.y = (paper.height - placed.height) / 2;
    return placed;
}

// The extension stays in the title: "scans/page.tif" gives "page.tif".
std::string bookmarkTitle(const std::string& inputPath) { return host::pathFromUtf8(inputPath).filename().string(); }

}  // namespace tarn::smptool
