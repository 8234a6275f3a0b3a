// settings tool: vantlow-settings-docs, the helper of scripts/gen-settings-docs.sh: it
// writes the settings reference from the program's own table, lists the pictures to
// take, and crops, zooms, pairs and compares the emulator's snapshots. It also writes the
// scdoc source of the vantlow.ini(5) man page from the same key descriptions.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "host/views/png_view.h"
#include "key_docs.h"
#include "program_values.h"

namespace {

using namespace settings_tool;

constexpr char kUsage[] =
    "usage: vantlow-settings-docs markdown TEMPLATE\n"
    "       vantlow-settings-docs man TEMPLATE\n"
    "       vantlow-settings-docs pictures\n"
    "       vantlow-settings-docs pair OUT ZOOM row|column A.png X Y W H B.png X Y W H\n"
    "       vantlow-settings-docs same A.png B.png\n";

const char* MeterOfKey(const std::string& key) {
    if (key.rfind("RAS_", 0) == 0) return "ras";
    if (key.rfind("NDIS_", 0) == 0) return "ndis";
    return "cpu";
}

const char* ViewName(PictureView view) {
    switch (view) {
        case PictureView::Meter: return "meter";
        case PictureView::Portrait: return "portrait";
        case PictureView::Landscape: return "landscape";
        case PictureView::None: break;
    }
    return "none";
}

// Every key of the program's table must be described, and nothing else.
bool DocsMatchTable(std::string& error) {
    error = DocsMismatchWithTable();
    return error.empty();
}

std::string DefaultText(int row) {
    const long value = DefaultValue(row);
    if (Radix(row) != 16) return std::to_string(value);
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%06lX", static_cast<unsigned long>(static_cast<uint32_t>(value)));
    return buffer;
}

// "general" is the CPU meter's keys and those of the whole program; "RAS_" and "NDIS_"
// the keys with that prefix.
bool InGroup(const KeyDoc& doc, const std::string& group) {
    return group == "general" ? std::string(MeterOfKey(doc.key)) == "cpu" : doc.key.rfind(group, 0) == 0;
}

std::string Table(const std::string& group) {
    std::ostringstream out;
    out << "| Key | Default | Written in | Range | Out of range | Default (left) and changed (right) |\n"
        << "|---|---|---|---|---|---|\n";
    const auto& docs = KeyDocs();
    for (int row = 0; row < RowCount(); ++row) {
        const KeyDoc& doc = docs[row];
        if (!InGroup(doc, group)) continue;
        out << "| `" << doc.key << "`<br>" << doc.meaning << " | " << DefaultText(row) << " | "
            << (Radix(row) == 16 ? "hexadecimal" : "decimal") << " | " << doc.range << " | " << doc.out_of_range
            << " | ";
        if (doc.view != PictureView::None)
            out << "![" << doc.key << ": default, and " << doc.changed << "](settings/" << doc.key << ".png)<br>`"
                << doc.key << "=" << doc.changed << "`";
        out << " |\n";
    }
    return out.str();
}

// Text as scdoc shows it literally: its inline marks and the escape character escaped.
std::string ScdocText(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '*' || c == '_' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

// The keys of a group as scdoc paragraphs for the man page: the key in bold with how it
// is written and its default, then, indented, what it does, what the program accepts and
// what it does with anything else.
std::string ManKeys(const std::string& group) {
    std::ostringstream out;
    const auto& docs = KeyDocs();
    bool first = true;
    for (int row = 0; row < RowCount(); ++row) {
        const KeyDoc& doc = docs[row];
        if (!InGroup(doc, group)) continue;
        if (!first) out << '\n';
        first = false;
        out << '*' << ScdocText(doc.key) << "*=" << (Radix(row) == 16 ? "_hexadecimal_" : "_decimal_")
            << " (default " << DefaultText(row) << ")\n"
            << '\t' << ScdocText(doc.meaning) << ".\n"
            << '\t' << "Range: " << ScdocText(doc.range) << ".\n"
            << '\t' << "Otherwise: " << ScdocText(doc.out_of_range) << ".\n";
    }
    return out.str();
}

// Copies a template, putting the keys of a group in place of each line "@MARKER GROUP@".
int Expand(const std::string& template_path, const std::string& marker_name,
           std::string (*keys)(const std::string& group)) {
    std::string error;
    if (!DocsMatchTable(error)) {
        std::cerr << "vantlow-settings-docs: " << error << '\n';
        return 1;
    }
    std::ifstream in(template_path);
    if (!in) {
        std::cerr << "vantlow-settings-docs: cannot read " << template_path << '\n';
        return 1;
    }
    std::string line;
    const std::string marker = "@" + marker_name + " ";
    while (std::getline(in, line)) {
        if (line.rfind(marker, 0) == 0 && line.size() > marker.size() + 1 && line.back() == '@')
            std::cout << keys(line.substr(marker.size(), line.size() - marker.size() - 1));
        else
            std::cout << line << '\n';
    }
    return 0;
}

int Pictures() {
    std::string error;
    if (!DocsMatchTable(error)) {
        std::cerr << "vantlow-settings-docs: " << error << '\n';
        return 1;
    }
    for (const KeyDoc& doc : KeyDocs())
        if (doc.view != PictureView::None)
            std::cout << doc.key << ' ' << MeterOfKey(doc.key) << ' ' << ViewName(doc.view) << ' ' << doc.key << '='
                      << doc.changed << '\n';
    return 0;
}

bool ParseSide(const std::string& text, int& value) {
    if (text.empty() || text.size() > 5) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

// Crops a rectangle out of a snapshot; false when it does not lie inside.
bool Crop(const std::string& path, const std::string* rect, host::Image& out, std::string& error) {
    int x, y, w, h;
    if (!ParseSide(rect[0], x) || !ParseSide(rect[1], y) || !ParseSide(rect[2], w) || !ParseSide(rect[3], h) ||
        w == 0 || h == 0) {
        error = "bad rectangle";
        return false;
    }
    auto image = host::views::ReadPngFile(path, error);
    if (!image) return false;
    if (x + w > image->width || y + h > image->height) {
        error = path + ": the rectangle lies outside the picture";
        return false;
    }
    out = host::Image(w, h);
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) out.At(i, j) = image->At(x + i, y + j);
    return true;
}

// Two crops beside or above each other with a one-pixel grey gap, then zoomed.
int Pair(const std::vector<std::string>& args) {
    int zoom = 0;
    if (args.size() != 13 || !ParseSide(args[1], zoom) || (args[2] != "row" && args[2] != "column")) {
        std::cerr << kUsage;
        return 2;
    }
    host::Image a, b;
    std::string error;
    if (!Crop(args[3], &args[4], a, error) || !Crop(args[8], &args[9], b, error)) {
        std::cerr << "vantlow-settings-docs: " << error << '\n';
        return 1;
    }
    constexpr uint32_t kGap = 0x808080;
    const bool row = args[2] == "row";
    const int width = row ? a.width + 1 + b.width : std::max(a.width, b.width);
    const int height = row ? std::max(a.height, b.height) : a.height + 1 + b.height;
    host::Image both(width, height, kGap);
    for (int j = 0; j < a.height; ++j)
        for (int i = 0; i < a.width; ++i) both.At(i, j) = a.At(i, j);
    const int bx = row ? a.width + 1 : 0, by = row ? 0 : a.height + 1;
    for (int j = 0; j < b.height; ++j)
        for (int i = 0; i < b.width; ++i) both.At(bx + i, by + j) = b.At(i, j);
    if (!host::views::WritePngFile(args[0], both, zoom, error)) {
        std::cerr << "vantlow-settings-docs: " << args[0] << ": " << error << '\n';
        return 1;
    }
    return 0;
}

// Compares decoded pixels: PNG bytes may differ between library versions.
int Same(const std::vector<std::string>& args) {
    if (args.size() != 2) {
        std::cerr << kUsage;
        return 2;
    }
    std::string error;
    auto a = host::views::ReadPngFile(args[0], error);
    auto b = a ? host::views::ReadPngFile(args[1], error) : std::nullopt;
    if (!a || !b) {
        std::cerr << "vantlow-settings-docs: " << error << '\n';
        return 1;
    }
    if (a->width != b->width || a->height != b->height || a->pixels != b->pixels) {
        std::cerr << "vantlow-settings-docs: " << args[0] << " and " << args[1] << " differ\n";
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        std::cerr << kUsage;
        return 2;
    }
    const std::string command = args[0];
    args.erase(args.begin());
    if (command == "markdown" && args.size() == 1) return Expand(args[0], "TABLE", Table);
    if (command == "man" && args.size() == 1) return Expand(args[0], "KEYS", ManKeys);
    if (command == "pictures" && args.empty()) return Pictures();
    if (command == "pair") return Pair(args);
    if (command == "same") return Same(args);
    std::cerr << kUsage;
    return 2;
}
