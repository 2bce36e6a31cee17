/*
 * Produces the same config-like text on every run for the benchmarks. A Generator with a fixed
 * seed appends CR LF lines to one string: two include lines and a blank line, then randomly chosen
 * sections until the text reaches the requested size. Each section takes words and names from
 * fixed tables. OldNumber numbers headers and item lists alike, through a counter and a drift that
 * they share. OneLineConfigText instead pads the string value of a single header declaration to an
 * exact byte count.
 */
#include "config_text.h"

#include <iterator>
#include <random>
#include <string_view>

namespace cfgrenum {
namespace {

// Windows-1251 and Windows-1252 bytes, as such a file holds them.
constexpr std::string_view kWords[] = {
    "Volume",
    "Sound",
    "Show clock",
    "Auto lock",
    "Backlight",
    "Off",
    "On",
    "Always",
    "\xC3\xF0\xEE\xEC\xEA\xEE\xF1\xF2\xFC",                            // Gromkost'
    "\xC7\xE2\xF3\xEA",                                                // Zvuk
    "\xC2\xE8\xE1\xF0\xE0\xF6\xE8\xFF",                                // Vibratsiya
    "\xDF\xF0\xEA\xEE\xF1\xF2\xFC \xFD\xEA\xF0\xE0\xED\xE0",           // Yarkost' ekrana
    "\xC2\xFB\xEA\xEB",                                                // Vykl
    "\xD2\xEE\xEB\xFC\xEA\xEE \xE4\xED\xB8\xEC",                       // Tol'ko dnyom
    "\xCF\xE0\xEF\xEA\xE0 \xE4\xEB\xFF \xF1\xED\xE8\xEC\xEA\xEE\xE2",  // Papka dlya snimkov
    "Gr\xF6\xDF"
    "e",
    "Lautst\xE4rke",
    "Fran\xE7"
    "ais",
    "\xDC"
    "bersicht",
    "Caf\xE9",
};

constexpr std::string_view kNames[] = {"ENA_LOG",  "VOLUME",   "CLOCK_POS", "LOCK_TIME",
                                       "BL_LEVEL", "FONT_IDX", "GREETING",  "SNAP_DIR"};

class Generator {
 public:
  // Sections are added whole, so the text always ends on CR LF and can pass `size` by up to one
  // section. A size of zero still yields the three opening lines.
  std::string Text(std::size_t size) {
    Append("#include \"..\\inc\\cfg_items.h\"");
    Append("#include \"..\\inc\\swilib.h\"");
    Append("");
    while (text_.size() < size) Section();
    // ConfigText makes a fresh Generator for each call, so the text is moved out rather than
    // copied.
    return std::move(text_);
  }

 private:
  // This is the modulo of the mt19937 output. Every caller passes a positive constant, a table
  // size or an entry count of at least 2.
  std::size_t Below(std::size_t limit) { return random_() % limit; }
  std::string_view Word() { return kWords[Below(std::size(kWords))]; }
  std::string_view Name() { return kNames[Below(std::size(kNames))]; }
  std::string Number() { return std::to_string(Below(1000)); }

  void Append(std::string_view line) {
    text_ += line;
    text_ += "\r\n";
  }

  // The file was numbered once and edited by hand since: declarations were
  // added and removed, so the old numbers are close to the new ones but off
  // by a few. Some authors put blanks around "=".
  std::string OldNumber() {
    // One time in 20 the drift changes by -3 to +3, because Below(7) is 0 to 6. For example, after
    // 10 declarations with a drift of -2, the next number is 8.
    if (Below(20) == 0) drift_ += static_cast<long>(Below(7)) - 3;
    const long number = static_cast<long>(declarations_++) + drift_;
    // Negative numbers are clamped to 0, so early downward drift can repeat the number 0.
    return std::to_string(number < 0 ? 0 : number);
  }

  std::string Header(std::string_view kind, std::string_view title, std::string_view rest) {
    // One header in ten gets blanks around the equals sign.
    const char* equals = Below(10) == 0 ? " = " : "=";
    return "__root const CFG_HDR cfghdr" + OldNumber() + equals + "{" + std::string(kind) + ",\"" +
           std::string(title) + "\"," + std::string(rest) + "};";
  }

  void Section() {
    // There are six equally likely kinds of section. The default kind writes a comment and a
    // conditional define that hold no declaration, so it takes no number.
    switch (Below(6)) {
      case 0:
        Append(Header("CFG_LEVEL", Word(), "1,0"));
        Append("");
        break;
      case 1:
        Append(Header("CFG_LEVEL", "", "0,0"));
        Append("");
        break;
      case 2:
        CheckboxSetting();
        break;
      case 3:
        Append(Header("CFG_STR_WIN1251", Word(), "0,63"));
        Append("__root const char " + std::string(Name()) + "[64]=\"" + std::string(Word()) + " " +
               std::string(Word()) + "\";");
        Append("");
        break;
      case 4:
        Append(Header("CFG_UINT", Word(), "0," + Number()));
        Append("__root const unsigned int " + std::string(Name()) + "=" + Number() + ";");
        Append("");
        break;
      default:
        Append("// " + std::string(Word()) + ": " + std::string(Word()) + ", " +
               std::string(Word()));
        Append("#ifdef NEWSGOLD");
        Append("#define DEFAULT_DISK \"4\"");
        Append("#endif");
        break;
    }
  }

  void CheckboxSetting() {
    // There are 2 to 16 entries. Below(entries) always picks an index inside the list. The item
    // list takes its own OldNumber, after the header's.
    const std::size_t entries = 2 + Below(15);
    Append(Header("CFG_CBOX", Word(), "0," + std::to_string(entries)));
    Append("__root const int " + std::string(Name()) + "=" + std::to_string(Below(entries)) + ";");
    std::string items =
        "__root const CFG_CBOX_ITEM cfgcbox" + OldNumber() + "[" + std::to_string(entries) + "]={";
    for (std::size_t i = 0; i < entries; ++i) {
      items += i == 0 ? "\"" : ",\"";
      items += Word();
      items += '"';
    }
    Append(items + "};");
    Append("");
  }

  // The fixed seed makes every run yield the same bytes, so benchmark results compare across runs.
  std::mt19937 random_{20240611};
  std::size_t declarations_ = 0;
  // drift_ is signed so that it can go below zero before OldNumber clamps the result.
  long drift_ = 0;
  std::string text_;
};

}  // namespace

std::string ConfigText(std::size_t size) { return Generator().Text(size); }

std::string OneLineConfigText(std::size_t size) {
  std::string line = "__root const CFG_HDR cfghdr0={CFG_STR_WIN1251,\"";
  const std::string_view end = "\",0,63};";
  // Whole words are added until the line plus the end would reach `size`. resize then cuts the
  // last word or pads with spaces to size - end.size(), so the result is exactly `size` bytes. For
  // example, a size of 100 with the 8-byte end gives 92 bytes and then the end.
  for (std::size_t i = 0; line.size() + end.size() < size; ++i) {
    line += kWords[i % std::size(kWords)];
    line += ' ';
  }
  line.resize(size - end.size(), ' ');
  return line += end;
}

}  // namespace cfgrenum
