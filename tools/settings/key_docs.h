// settings tool: what each setting means, its range and what the program does outside
// it, and the picture that shows it: the text of the settings reference.
#pragma once

#include <string>
#include <vector>

namespace settings_tool {

// How a picture shows a setting: the meter itself, zoomed, or the top of the screen
// with the meters on it, upright or turned.
enum class PictureView { None, Meter, Portrait, Landscape };

struct KeyDoc {
    std::string key;
    std::string meaning;
    std::string range;         // what the program accepts
    std::string out_of_range;  // what it does with anything else
    PictureView view = PictureView::None;
    std::string changed;       // the value the picture sets, beside the default
};

// One entry for every key of the program's settings table, in its order; the general
// keys, then "RAS_" and "NDIS_".
const std::vector<KeyDoc>& KeyDocs();

// Empty when `docs` describes exactly `keys`, in their order, each with its meaning, range
// and out-of-range text; otherwise what is wrong, naming the key.
std::string DocsMismatch(const std::vector<KeyDoc>& docs, const std::vector<std::string>& keys);
// The same for KeyDocs() and the program's settings table.
std::string DocsMismatchWithTable();

}  // namespace settings_tool
