// The table of bmp565-export's options, and the combinations of them that
// it refuses. Adding an option: an entry at the end of the table (and its
// OptionId), the rules it takes part in, its behaviour, a row in the unit
// test of the table and an entry in the manual page (CONTRIBUTING.md).
#include <stdexcept>
#include <utility>

#include "export/cli/flags.h"
#include "export/cli/values.h"

namespace bmp565 {
namespace {

// An entry of the table, built a field at a time.
class Entry {
public:
    // Starts the option as one without a value. An entry that goes on to call neither takes() nor
    // choices(), such as progmem or invert, keeps this noValue(), and its setter ignores the
    // string that it is handed.
    Entry(OptionId id, const char* name, Category category) {
        def_.id = id;
        def_.name = name;
        def_.category = category;
        def_.value = noValue();
    }

    // The calls of the chain work on one temporary Entry and hand it on by rvalue reference, so
    // nothing is copied between them. The reference is good until the end of the full expression,
    // by which time the conversion to OptionDef has moved the result out. Don't keep it in a
    // variable declared as a reference.
    Entry&& takes(ValueKind kind, std::function<void(Arguments&, const std::string&)> set) && {
        def_.value = std::move(kind);
        def_.set = std::move(set);
        return std::move(*this);
    }

    // One of `words`, each standing for a value that `store` sets.
    template <class T>
    Entry&& choices(std::vector<std::pair<std::string, T>> words, void (*store)(Arguments&, T)) && {
        // The words keep the order in which the entry lists them. They are copied out here because
        // the setter below still needs the pairs, to turn a word back into its value.
        std::vector<std::string> names;
        for (const auto& word : words) names.push_back(word.first);
        def_.value = choiceOf(std::move(names));
        // The pairs are captured by value: `words` ends with this call, while the setter lives on
        // in the table. `store` is a plain function pointer, so the lambdas passed for it can
        // capture nothing, and T has to be written out at the call, as in choices<Flip>, since it
        // can't be deduced from a lambda.
        def_.set = [words, store](Arguments& args, const std::string& value) {
            // With --flip=vertical the second pair matches and store() gets Flip::vertical. A word
            // that matches no pair leaves args untouched without a sign, so an unknown word has to
            // be turned down before the setter runs. The loop doesn't stop at a match: of two
            // pairs with the same word, the later would win.
            for (const auto& word : words) {
                if (word.first == value) store(args, word.second);
            }
        };
        return std::move(*this);
    }

    // For options that are switched on by being there. It leaves def_.value alone, where takes()
    // and choices() replace it together with the setter.
    Entry&& sets(std::function<void(Arguments&, const std::string&)> set) && {
        def_.set = std::move(set);
        return std::move(*this);
    }
    // Notes the default as a word and does not run the setter. The field of the options that the
    // setter would fill needs a matching initial value of its own, so a change of default has to
    // be made in both places.
    Entry&& byDefault(const char* value) && {
        def_.defaultValue = value;
        return std::move(*this);
    }
    // Replaces the whole mask, so an entry names its outputs in one call. The mask refuses nothing
    // here by itself: a rule has to do that, as onlyFor() does by turning the mask round. An
    // option given a narrower mask therefore needs a rule in makeRules() too.
    Entry&& appliesTo(Outputs outputs) && {
        def_.outputs = outputs;
        return std::move(*this);
    }
    // The keyword's choices and default are kept apart from the option's own and may differ.
    // FORMAT offers c and lvgl where --format takes four words, and LINKAGE defaults to extern
    // where --linkage defaults to static. A change to choices() or byDefault() does not reach
    // them.
    Entry&& keyword(const char* name, std::vector<std::string> choices = {}, const char* defaultValue = "") && {
        def_.keyword = Keyword{name, std::move(choices), defaultValue};
        return std::move(*this);
    }
    // For an option that asks the program for something instead of setting an argument: the two
    // entries that use it give no setter, so def_.set stays as OptionDef makes it. A short name of
    // 0 stands for none, as --version has it.
    Entry&& asks(Request request, char shortName) && {
        def_.request = request;
        def_.shortName = shortName;
        return std::move(*this);
    }
    Entry&& help(std::string text) && {
        def_.help = std::move(text);
        return std::move(*this);
    }
    // What --help shows after '=' in place of the choices.
    Entry&& shown(const char* value) && {
        // Has to come after choices() or takes() in the chain, because both assign def_.value as a
        // whole and would wipe this text. The words that the option accepts stay as they were.
        def_.value.shown = value;
        return std::move(*this);
    }

    // Implicit, so that the braces in makeTable() can list Entry chains as OptionDef values. It
    // empties the entry, which is why it is open to temporaries alone.
    operator OptionDef() && { return std::move(def_); }

private:
    OptionDef def_;
};

// Every colour format by its word, as the registry lists them.
std::vector<std::pair<std::string, const ColourFormat*>> colourWords() {
    // The pairs hold pointers to the registry's own formats, not copies. The setter of
    // --color-format passes such a pointer on to options.colour, and the predicates below compare
    // addresses with &kRgb565, so the registry has to keep its objects in place for as long as the
    // options are used.
    std::vector<std::pair<std::string, const ColourFormat*>> words;
    for (const ColourFormat* format : colourFormats()) words.emplace_back(format->name, format);
    return words;
}

// The colour formats that `pick` says yes to, by their words.
using Pick = bool (*)(const ColourFormat&);
std::vector<std::string> colourNames(Pick pick) {
    // Keeps the registry's order and may come out empty when no format fits. refuseColours() has
    // to watch for that, as an empty list means something else in a Condition.
    std::vector<std::string> names;
    for (const ColourFormat* format : colourFormats()) {
        if (pick(*format)) names.push_back(format->name);
    }
    return names;
}

// `first`, then `words` listed ("a, b or c"), then `after`, as lines of
// --help's text of at most kHelpWidth characters.
constexpr std::size_t kHelpWidth = 50;
std::string helpLines(const std::string& first, const std::vector<std::string>& words, const std::string& after) {
    // An item is never split, so `first` and `after` stay whole, and so does "or c" with its "or
    // ".
    std::vector<std::string> items = {first};
    for (std::size_t i = 0; i < words.size(); ++i) {
        const bool final = i + 1 == words.size();
        // For the words a, b and c this gives "a,", "b" and "or c": no comma on the last two, and
        // "or" on the last one. A single word is both first and last and gets neither, which is
        // what the test i > 0 is for.
        items.push_back((i > 0 && final ? "or " : "") + words[i] + (final || i + 2 == words.size() ? "" : ","));
    }
    items.push_back(after);
    std::string text, line;
    for (const std::string& item : items) {
        // The 1 is the space before the item. A line of 37 characters still takes an item of 12,
        // making exactly 50, while one of 13 goes to the next line. The test for an empty line
        // lets an item longer than the width stand alone, too long, instead of putting an empty
        // line before it.
        if (!line.empty() && line.size() + 1 + item.size() > kHelpWidth) {
            text += line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + item;
    }
    // The last line is still in `line` when the loop ends and is added without a newline, so the
    // text ends as the hand-broken help texts of the table do.
    return text + line;
}

// The outputs that take the options of the colour formats so far: one
// picture in c, raw or bmp.
constexpr Outputs kColourOutputs = single(ExportFormat::c) | single(ExportFormat::raw) | single(ExportFormat::bmp);
// And those that take a colour key: one picture in c or raw, or an LVGL 8 image.
constexpr Outputs kKeyedOutputs = kColourOutputs | single(ExportFormat::lvgl8);

// --resize, --fit or --fill: how the picture takes its size, and the size.
void setSize(Arguments& a, Sizing sizing, const std::string& size) {
    // The three options write the same two fields, so with two of them given, the one set last
    // would win and the other be lost. The stage in makeRules() that refuses them in pairs is what
    // keeps that from passing unnoticed.
    a.options.steps.sizing = sizing;
    a.options.steps.size = sizeOf(size);
}

// Run once, by optionTable(). The choices of --color-format and the list in its help come from the
// registry while the table is built, so a format added there turns up in both without an edit
// here. Nothing in here may call optionDef() or optionTable(), which are waiting for this very
// table.
std::vector<OptionDef> makeTable() {
    using E = ExportFormat;
    return {
        Entry(OptionId::format, "format", Category::format)
            .choices<E>({{"c", E::c}, {"raw", E::raw}, {"bmp", E::bmp}, {"lvgl", E::lvgl9}},
                        [](Arguments& a, E format) { a.options.format = format; })
            .keyword("FORMAT", {"c", "lvgl"}, "c")
            .help("a C header, the bare values, a bitmap (16-bit, or\n"
                  "as --color-format says), or a C file defining an\n"
                  "LVGL image descriptor IDENT;\n"
                  "by default .bmp gives bmp, .bin and .raw give raw,\n"
                  "anything else and standard output give c"),
        Entry(OptionId::byteOrder, "byte-order", Category::values)
            .choices<ByteOrder>({{"little", ByteOrder::little}, {"big", ByteOrder::big}},
                                [](Arguments& a, ByteOrder order) { a.options.byteOrder = order; })
            .byDefault("little")
            .keyword("BYTE_ORDER")
            .help("little (default), or each value's bytes swapped\n"
                  "(high byte first in memory, as SPI displays take it)"),
        Entry(OptionId::rows, "rows", Category::values)
            .choices<RowOrder>({{"top-down", RowOrder::topDown}, {"bottom-up", RowOrder::bottomUp}},
                               [](Arguments& a, RowOrder rows) { a.options.rows = rows; })
            .byDefault("top-down")
            .keyword("ROWS")
            .help("the order of the rows (default top-down)"),
        Entry(OptionId::name, "name", Category::arrays)
            .takes(textValue("IDENT"),
                   [](Arguments& a, const std::string& name) {
                       // nameGiven records that the option set the name, so that it can be told
                       // from a name that the option did not set, whatever text the field holds.
                       a.options.name = name;
                       a.nameGiven = true;
                   })
            .appliesTo(kArrayOutputs)
            .help("c, lvgl: the array's or the descriptor's name\n"
                  "(default from OUTPUT's name, or SOURCE's when\n"
                  "writing to standard output)"),
        // Its default follows from the output: 1, or kBlobAlignment for a raw table.
        Entry(OptionId::align, "align", Category::arrays)
            .takes(powerOfTwoValue(kLargestAlignment),
                   [](Arguments& a, const std::string& n) { a.options.align = numberOf(n); })
            .appliesTo(kArrayOutputs | tables(E::raw))
            .keyword("ALIGN")
            .help("c, lvgl: the array aligned to N bytes, a power of\n"
                  "two from 1 to 4096 (for c, 2 and less change\n"
                  "nothing); raw tables: each picture aligned to N\n"
                  "bytes of the blob (default 4)"),
        Entry(OptionId::section, "section", Category::arrays)
            .takes(sectionValue(), [](Arguments& a, const std::string& name) { a.options.section = name; })
            .appliesTo(kArrayOutputs)
            .keyword("SECTION")
            .help("c, lvgl: the array in the linker section NAME"),
        Entry(OptionId::progmem, "progmem", Category::arrays)
            .sets([](Arguments& a, const std::string&) { a.options.progmem = true; })
            .appliesTo(both(E::c))
            .keyword("PROGMEM")
            .help("c: the array PROGMEM on AVR, in flash"),
        Entry(OptionId::linkage, "linkage", Category::arrays)
            .choices<Linkage>({{"static", Linkage::internal}, {"extern", Linkage::external}},
                              [](Arguments& a, Linkage linkage) { a.options.linkage = linkage; })
            .byDefault("static")
            .appliesTo(both(E::c))
            .keyword("LINKAGE", {}, "extern")
            .help("c: static (default) defines the array in every\n"
                  "file that includes the header; extern declares it\n"
                  "there and defines it in the one file that defines\n"
                  "IDENT_IMPLEMENTATION (upper case) before including it"),
        // Folded into the format, which is known by then.
        Entry(OptionId::lvgl, "lvgl", Category::format)
            .choices<E>({{"9", E::lvgl9}, {"8", E::lvgl8}},
                        [](Arguments& a, E version) {
                            // --format=lvgl stores lvgl9, and --lvgl=8 then turns that into lvgl8.
                            // Run the other way round, this would see the earlier format, and
                            // --format would put lvgl9 back over it. With another format the
                            // version is dropped, so that it can't change a c output into an LVGL
                            // one; the rule onlyFor(O::lvgl) reports that combination.
                            if (isLvgl(a.options.format)) a.options.format = version;
                        })
            .byDefault("9")
            .appliesTo(kLvglOutputs)
            .keyword("LVGL_VERSION")
            .help("lvgl: the LVGL version, 9 (default) or 8"),
        Entry(OptionId::table, "table", Category::collections)
            .sets([](Arguments& a, const std::string&) { a.table = true; })
            .appliesTo(kArrayOutputs | both(E::raw))
            .keyword("TABLE")
            .help("c, raw, lvgl: the form of many pictures, with a\n"
                  "table of them, for one SOURCE too"),
        Entry(OptionId::compress, "compress", Category::collections)
            .choices<Compression>({{"rle", Compression::rle}},
                                  [](Arguments& a, Compression compression) { a.options.compression = compression; })
            .appliesTo(both(E::c) | both(E::raw))
            .keyword("COMPRESS")
            .help("c, raw: each row's values run-length coded"),
        Entry(OptionId::help, "help", Category::program).asks(Request::help, 'h').help("show this help and exit"),
        Entry(OptionId::version, "version", Category::program)
            .asks(Request::version, 0)
            .help("show the version and exit"),
        Entry(OptionId::rotate, "rotate", Category::steps)
            .choices<unsigned>({{"90", 90}, {"180", 180}, {"270", 270}},
                               [](Arguments& a, unsigned degrees) { a.options.steps.rotation = degrees; })
            .keyword("ROTATE")
            .help("the picture turned clockwise"),
        Entry(OptionId::flip, "flip", Category::steps)
            .choices<Flip>({{"horizontal", Flip::horizontal}, {"vertical", Flip::vertical}},
                           [](Arguments& a, Flip flip) { a.options.steps.flip = flip; })
            .keyword("FLIP")
            .help("the picture mirrored, after --rotate"),
        Entry(OptionId::background, "background", Category::steps)
            .takes(colourValue(),
                   [](Arguments& a, const std::string& colour) {
                       // The switch is kept apart from the colour because any colour, black
                       // included, is a valid background: no value is left over to mean that there
                       // is none. --chroma-key does the same with keyed and key.
                       a.options.steps.blend = true;
                       a.options.steps.background = colourOf(colour);
                   })
            .keyword("BACKGROUND")
            .help("every pixel blended onto this colour by its alpha"),
        Entry(OptionId::alpha, "alpha", Category::steps)
            .choices<AlphaLayout>({{"plane", AlphaLayout::plane}, {"interleaved", AlphaLayout::interleaved}},
                                  [](Arguments& a, AlphaLayout alpha) { a.options.alpha = alpha; })
            .appliesTo(kArrayOutputs | both(E::raw))
            .keyword("ALPHA")
            .help("c, raw, lvgl: the alpha too, one byte a pixel after\n"
                  "all the values, or after each value"),
        Entry(OptionId::quantize, "quantize", Category::steps)
            .choices<Quantize>({{"truncate", Quantize::truncate},
                                {"round", Quantize::round},
                                {"ordered", Quantize::ordered},
                                {"diffusion", Quantize::diffusion}},
                               [](Arguments& a, Quantize rule) { a.options.steps.quantize = rule; })
            .byDefault("truncate")
            .keyword("QUANTIZE")
            .help("how 8-bit channels become the colour format's\n"
                  "levels: bmp565's truncation (default), the nearest\n"
                  "level, a Bayer matrix, or Floyd-Steinberg error\n"
                  "diffusion"),
        Entry(OptionId::orientation, "orientation", Category::steps)
            .choices<Orientation>({{"shown", Orientation::shown}, {"stored", Orientation::stored}},
                                  [](Arguments& a, Orientation rule) { a.options.steps.orientation = rule; })
            .byDefault("shown")
            .keyword("ORIENTATION")
            .help("shown (default): a JPEG or PNG turned as its Exif\n"
                  "orientation says, before the other steps; stored:\n"
                  "its rows as stored"),
        Entry(OptionId::crop, "crop", Category::steps)
            .takes(rectangleValue(),
                   [](Arguments& a, const std::string& rect) {
                       // The step is switched on by its own flag, so the rectangle needs no
                       // special value for a picture that is not cropped. Set both or neither.
                       a.options.steps.crop = true;
                       a.options.steps.cropRect = rectangleOf(rect);
                   })
            .keyword("CROP")
            .help("the W x H pixels from column X and row Y of the\n"
                  "picture as shown, after --orientation and before\n"
                  "the other steps"),
        Entry(OptionId::resize, "resize", Category::steps)
            .takes(sizeValue(true), [](Arguments& a, const std::string& size) { setSize(a, Sizing::resize, size); })
            .keyword("RESIZE")
            .help("the picture made W x H pixels, after --flip; Wx or\n"
                  "xH keeps its aspect ratio"),
        Entry(OptionId::fit, "fit", Category::steps)
            .takes(sizeValue(false), [](Arguments& a, const std::string& size) { setSize(a, Sizing::fit, size); })
            .keyword("FIT")
            .help("the picture resized to the largest size within\n"
                  "W x H that keeps its aspect ratio"),
        Entry(OptionId::fill, "fill", Category::steps)
            .takes(sizeValue(false), [](Arguments& a, const std::string& size) { setSize(a, Sizing::fill, size); })
            .keyword("FILL")
            .help("the picture resized to cover W x H, aspect kept,\n"
                  "and cut to it, centred"),
        Entry(OptionId::filter, "filter", Category::steps)
            .choices<ResizeFilter>({{"box", ResizeFilter::box},
                                    {"triangle", ResizeFilter::triangle},
                                    {"catmull-rom", ResizeFilter::catmullRom},
                                    {"mitchell", ResizeFilter::mitchell},
                                    {"cubic-bspline", ResizeFilter::cubicBSpline}},
                                   [](Arguments& a, ResizeFilter filter) { a.options.steps.filter = filter; })
            .keyword("FILTER")
            .help("the filter of the resize (default: Catmull-Rom\n"
                  "where a side grows, Mitchell where it shrinks)"),
        Entry(OptionId::resizeSpace, "resize-space", Category::steps)
            .choices<ResizeSpace>({{"linear", ResizeSpace::linearLight}, {"srgb", ResizeSpace::storedValues}},
                                  [](Arguments& a, ResizeSpace space) { a.options.steps.space = space; })
            .byDefault("linear")
            .keyword("RESIZE_SPACE")
            .help("resized in linear light (default), or on the\n"
                  "stored sRGB values"),
        Entry(OptionId::alphaBleed, "alpha-bleed", Category::steps)
            .sets([](Arguments& a, const std::string&) { a.options.steps.alphaBleed = true; })
            .keyword("ALPHA_BLEED")
            .help("transparent pixels take the colour of the nearest\n"
                  "pixels that are not, after the resize"),
        Entry(OptionId::premultiply, "premultiply", Category::steps)
            .sets([](Arguments& a, const std::string&) { a.options.steps.premultiply = true; })
            .appliesTo(kArrayOutputs | both(E::raw))
            .keyword("PREMULTIPLY")
            .help("c, raw, lvgl with --alpha: each colour multiplied\n"
                  "by its alpha"),
        Entry(OptionId::tiles, "tiles", Category::collections)
            .takes(sizeValue(false),
                   [](Arguments& a, const std::string& size) {
                       // Tiling one SOURCE already gives many pictures, so this also sets the flag
                       // that --table sets. Giving --table as well changes nothing.
                       a.options.steps.tiles = sizeOf(size);
                       a.table = true;
                   })
            .appliesTo(kArrayOutputs | both(E::raw))
            .keyword("TILES")
            .help("c, raw, lvgl: each SOURCE cut into W x H tiles,\n"
                  "row by row after --crop, into a table of them"),
        Entry(OptionId::rowIndex, "row-index", Category::collections)
            .takes(countValue(kLongestRowInterval),
                   [](Arguments& a, const std::string& n) { a.options.rowInterval = numberOf(n); })
            .appliesTo(both(E::c) | tables(E::raw))
            .keyword("ROW_INDEX")
            .help("c, raw tables, with --compress: where every Nth\n"
                  "coded row starts, so that a reader starts at a row\n"
                  "without decoding those above it"),
        Entry(OptionId::colorFormat, "color-format", Category::format)
            .choices<const ColourFormat*>(colourWords(),
                                          [](Arguments& a, const ColourFormat* format) { a.options.colour = format; })
            .shown("NAME")
            .byDefault("rgb565")
            .keyword("COLOR_FORMAT")
            .help(helpLines("what a pixel holds: rgb565 (default),",
                            colourNames([](const ColourFormat& f) { return &f != &kRgb565; }), "(see the manual)")),
        Entry(OptionId::channelOrder, "channel-order", Category::values)
            .choices<ChannelOrder>({{"rgb", ChannelOrder::rgb}, {"bgr", ChannelOrder::bgr}},
                                   [](Arguments& a, ChannelOrder order) { a.options.packing.channels = order; })
            .byDefault("rgb")
            .appliesTo(single(E::c) | single(E::raw))
            .keyword("CHANNEL_ORDER")
            .help("rgb (default), or red and blue swapped for a BGR panel"),
        Entry(OptionId::bitOrder, "bit-order", Category::values)
            .choices<BitOrder>({{"msb", BitOrder::msb}, {"lsb", BitOrder::lsb}},
                               [](Arguments& a, BitOrder order) { a.options.packing.bitOrder = order; })
            .byDefault("msb")
            .appliesTo(kColourOutputs)
            .keyword("BIT_ORDER")
            .help("pixels below a byte from its most significant bit\n"
                  "(default, as drawBitmap), or its least (as XBM)"),
        Entry(OptionId::monoLayout, "mono-layout", Category::values)
            .choices<MonoLayout>({{"rows", MonoLayout::rows}, {"pages", MonoLayout::pages}},
                                 [](Arguments& a, MonoLayout layout) { a.options.packing.monoLayout = layout; })
            .byDefault("rows")
            .appliesTo(kColourOutputs)
            .keyword("MONO_LAYOUT")
            .help("mono: rows of bits (default), or pages of eight\n"
                  "rows, a byte a column, as an SSD1306 keeps them"),
        Entry(OptionId::invert, "invert", Category::values)
            .sets([](Arguments& a, const std::string&) { a.options.packing.invert = true; })
            .appliesTo(kColourOutputs)
            .keyword("INVERT")
            .help("mono: 0 and 1 swapped"),
        Entry(OptionId::threshold, "threshold", Category::values)
            .takes(numberValue(255),
                   [](Arguments& a, const std::string& n) {
                       // The cast keeps the low eight bits, so 256 would turn into 0. It relies on
                       // the limit of 255 given to numberValue() above: raising that limit means
                       // widening the field as well.
                       a.options.packing.threshold = static_cast<std::uint8_t>(numberOf(n));
                   })
            .byDefault("128")
            .appliesTo(kColourOutputs)
            .keyword("THRESHOLD")
            .help("mono: 1 where the luma is at least N (default 128)"),
        Entry(OptionId::chromaKey, "chroma-key", Category::values)
            .takes(colourValue(),
                   [](Arguments& a, const std::string& colour) {
                       // keyed has to be set with the key, since the key's colour alone doesn't
                       // tell whether one was asked for.
                       a.options.packing.keyed = true;
                       a.options.packing.key = colourOf(colour);
                   })
            .appliesTo(kKeyedOutputs)
            .keyword("CHROMA_KEY")
            .help("pixels whose alpha is below 128 written as this\n"
                  "colour, which no other pixel keeps"),
        Entry(OptionId::alphaFrom, "alpha-from", Category::values)
            .choices<bool>({{"luma", true}}, [](Arguments& a, bool luma) { a.options.packing.alphaFromLuma = luma; })
            .appliesTo(kColourOutputs | single(E::lvgl9) | single(E::lvgl8))
            .keyword("ALPHA_FROM")
            .help("formats with alpha: the alpha made of the luma, for\n"
                  "a white-on-black mask"),
    };
}

// The empty list of words makes this hold for the option given with any value, its default
// included: given(O::byteOrder) also catches --byte-order=little. Use is() where spelling out the
// default should be allowed.
Condition given(OptionId option) { return Condition{option, {}}; }
// Holds for one word. A Condition may list several, of which one is enough, as the rule for
// --threshold does with three words of --quantize.
Condition is(OptionId option, const char* value) { return Condition{option, {value}}; }

// Puts together a rule that holds where all conditions of `when` do, for the outputs in the mask.
// An empty `when` leaves the output alone to decide, as for a table in bmp. `judge` is left unset;
// makeRules() sets it for the rules whose message depends on the arguments.
Rule refuse(std::vector<Condition> when, Outputs outputs, std::string message) {
    Rule rule;
    rule.when = std::move(when);
    rule.outputs = outputs;
    rule.message = std::move(message);
    return rule;
}

// The option given with an output that it does not apply to.
Rule onlyFor(OptionId option) {
    // Looks the option up in the finished table, so the table gets built by the first rule that
    // needs it, if it is not there yet.
    const OptionDef& def = optionDef(option);
    // The complement also sets bits that belong to no output, which kEveryOutput masks off. For
    // --progmem, which applies to both forms of c, what remains is every output but those two. The
    // message lists the outputs from the same mask, so widening appliesTo() changes the rule and
    // its text together.
    return refuse({given(option)}, Outputs(kEveryOutput & ~def.outputs),
                  "--" + def.name + " is only for " + formatWords(def.outputs));
}

// The judge of the rule for --name: it returns the text of the refusal, or an empty string for a
// name with no problem.
std::string nameError(const Arguments& args) {
    const std::string& name = args.options.name;
    const std::string quoted = "--name: '" + name + "' ";
    const std::string upper = upperCase(name);
    // The header needs more names than the one given: logo also brings LOGO_WIDTH, LOGO_HEIGHT,
    // LOGO_H and LOGO_IMPLEMENTATION. A name can be fine itself and still lead to a bad one: logo_
    // has no two underscores in a row, but LOGO__WIDTH has. The messages for reserved and taken
    // names list them all for that reason.
    const std::string names = "it, " + upper + "_WIDTH, " + upper + "_HEIGHT, " + upper + "_H or " + upper +
                              "_IMPLEMENTATION";
    // There is no default label, so that a compiler that warns about unhandled enumerators can
    // point here when NameProblem gains one. Until it has a case, such a value would fall through
    // to the empty string and count as no problem.
    switch (identifierProblem(name)) {
    case NameProblem::notIdentifier: return quoted + "is no C identifier";
    case NameProblem::keyword: return quoted + "is a C or C++ keyword";
    case NameProblem::reserved:
        return quoted + "is reserved: " + names +
               " starts with an underscore and a capital or another underscore, or holds two underscores in a"
               " row, which C and C++ keep for the compiler";
    case NameProblem::taken:
        return quoted + "is taken: " + names +
               " is a name that <stdio.h>, <stdint.h>, <limits.h>, C++'s std or the compiler defines";
    case NameProblem::none: break;
    }
    return {};
}

// --color-format given, or by default, as one of those.
Condition colourIs(Pick pick) { return Condition{OptionId::colorFormat, colourNames(pick)}; }

// "--color-format=a4, a2, a1 or mono".
std::string colourWordsOf(Pick pick) { return "--color-format=" + listedWords(colourNames(pick), "or"); }

// The rule that refuses `when` with the colour formats that `pick` says yes
// to, into `stage`; none where it says yes to none.
void refuseColours(Stage& stage, Pick pick, std::vector<Condition> when, Outputs outputs, std::string message) {
    // An empty list in a Condition means "given with any value", as in given(). Without this
    // return, a predicate that fits no format would refuse each use of --color-format instead of
    // none. The message is built before the call, so colourWordsOf() has to cope with an empty
    // list all the same.
    if (colourNames(pick).empty()) return;
    // The colour condition joins those of the caller, and all of them must hold. With an empty
    // `when` the format alone is refused for these outputs.
    when.push_back(colourIs(pick));
    stage.push_back(refuse(std::move(when), outputs, std::move(message)));
}

// The predicates mostly come in pairs of opposites: a rule refuses the formats of one, and its
// message recommends those of the other. A pair has to split the formats without gap or overlap,
// or the message would name a format that is refused. Here a format of exactly 8 bits counts as
// whole bytes.
bool belowByte(const ColourFormat& f) { return f.bits < 8; }
bool wholeBytes(const ColourFormat& f) { return f.bits >= 8; }
bool mono(const ColourFormat& f) { return isMono(f); }
bool notMono(const ColourFormat& f) { return !isMono(f); }
bool withAlpha(const ColourFormat& f) { return holdsAlpha(f); }
bool lacksAlpha(const ColourFormat& f) { return !holdsAlpha(f); }
bool withColour(const ColourFormat& f) { return holdsColour(f); }
bool withoutColour(const ColourFormat& f) { return !holdsColour(f); }
bool byteOrdered(const ColourFormat& f) { return f.byteOrdered; }
bool notByteOrdered(const ColourFormat& f) { return !f.byteOrdered; }
bool alphaPlanes(const ColourFormat& f) { return f.alphaPlanes; }
bool noAlphaPlanes(const ColourFormat& f) { return !f.alphaPlanes; }
// LVGL 8's lv_color_t of 8 bits, which its TRUE_COLOR_ALPHA follows with an alpha byte.
bool lvgl8Byte(const ColourFormat& f) {
    // The lookup gives null for a format that LVGL 8 has no image of, so the pointer is tested
    // before the depth is read.
    const Lvgl8Image* image = lvgl8ColourFormat(f);
    return image && image->depth == 8;
}
// What --alpha can go with for LVGL 8: the formats that take alpha planes, and the 8-bit colours,
// which take their alpha interleaved alone. That second group is why LVGL 8 has --alpha rules of
// its own in colourRules().
bool lvgl8Interleaves(const ColourFormat& f) { return f.alphaPlanes || lvgl8Byte(f); }
bool lvgl8NotInterleaved(const ColourFormat& f) { return !lvgl8Interleaves(f); }
bool notInBitmaps(const ColourFormat& f) { return f.bitmap == BitmapKind::none; }
// Compares addresses, not names or contents. It works because the registry hands out kRgb565
// itself; a copy of it would count as another format, and the default would be refused along with
// the rest.
bool notRgb565(const ColourFormat& f) { return &f != &kRgb565; }
// mono is left out although LVGL 9 may have no image of it either: lvglColours() refuses it with a
// rule of its own, whose message points to a1. notInLvgl8() leaves it out in the same way.
bool notInLvgl9(const ColourFormat& f) { return lvgl9ColourFormat(f) == nullptr && !isMono(f); }
// The formats for which LVGL 9 refuses big-endian values. rgb565 is left out, so it may still be
// written with its bytes swapped, and so are formats without a byte order, for which colourRules()
// refuses --byte-order altogether.
bool lvgl9Rgb(const ColourFormat& f) { return notRgb565(f) && f.byteOrdered && lvgl9ColourFormat(f) != nullptr; }
bool notInLvgl8(const ColourFormat& f) { return lvgl8ColourFormat(f) == nullptr && !isMono(f); }
// The same choice for LVGL 8, again without rgb565, used to refuse --byte-order=big.
bool lvgl8Wide(const ColourFormat& f) { return notRgb565(f) && f.byteOrdered && lvgl8ColourFormat(f) != nullptr; }
// What LVGL 8 has no image of, by what the nearest one it has keeps.
bool deepColour(const ColourFormat& f) { return notInLvgl8(f) && holdsColour(f); }
// Together with deepColour() and greyWithAlpha() this splits up notInLvgl8(), so that each group
// gets its own advice. A new format that LVGL 8 lacks and that holds neither colour nor grey would
// fall into none of the three and not be refused there.
bool plainGrey(const ColourFormat& f) { return notInLvgl8(f) && holdsGrey(f) && !holdsAlpha(f); }
bool greyWithAlpha(const ColourFormat& f) { return notInLvgl8(f) && holdsGrey(f) && holdsAlpha(f); }

// The outputs that do not take the options that pack the colour formats yet: tables.
constexpr Outputs kNotYetColoured = tables(ExportFormat::c) | tables(ExportFormat::raw) |
                                    tables(ExportFormat::lvgl9) | tables(ExportFormat::lvgl8);

// The mask holds the table forms only, so the option is still taken for a single picture.
Rule notYet(OptionId option) {
    return refuse({given(option)}, kNotYetColoured, "--" + optionDef(option).name + " is not yet taken by tables");
}

// Each option of the colour formats with a format it does not go with.
Stage colourRules() {
    using O = OptionId;
    Stage stage;
    refuseColours(stage, wholeBytes, {given(O::bitOrder)}, kEveryOutput,
                  "--bit-order is only for " + colourWordsOf(belowByte) + ", whose pixels are smaller than a byte");
    refuseColours(stage, notMono, {given(O::monoLayout)}, kEveryOutput, "--mono-layout is only for --color-format=mono");
    refuseColours(stage, notMono, {given(O::invert)}, kEveryOutput, "--invert is only for --color-format=mono");
    refuseColours(stage, notMono, {given(O::threshold)}, kEveryOutput, "--threshold is only for --color-format=mono");
    refuseColours(stage, withAlpha, {given(O::chromaKey)}, kEveryOutput,
                  "--chroma-key does not go with " + colourWordsOf(withAlpha) + ": they hold alpha themselves");
    refuseColours(stage, mono, {given(O::chromaKey)}, kEveryOutput,
                  "--chroma-key does not go with --color-format=mono: of its two levels, a key would leave the "
                  "picture one");
    refuseColours(stage, withoutColour, {given(O::channelOrder)}, kEveryOutput,
                  "--channel-order is only for " + colourWordsOf(withColour) +
                      ": the others hold no red and blue to swap");
    refuseColours(stage, lacksAlpha, {given(O::alphaFrom)}, kEveryOutput,
                  "--alpha-from is only for " + colourWordsOf(withAlpha) + ", which hold alpha");
    refuseColours(stage, withAlpha, {given(O::background)}, kEveryOutput,
                  "--background does not go with " + colourWordsOf(withAlpha) +
                      ": they hold the alpha that it would blend away");
    // LVGL 8 is handled by this rule and the next, the other outputs by the one after them. An
    // 8-bit colour gets past this rule with either layout, then the next one stops it for plane
    // and lets interleaved through.
    refuseColours(stage, lvgl8NotInterleaved, {given(O::alpha)}, both(ExportFormat::lvgl8),
                  "--alpha is only for " + colourWordsOf(alphaPlanes) + " and, for LVGL 8, " +
                      colourWordsOf(lvgl8Byte) + " with --alpha=interleaved: the others hold their alpha "
                      "themselves, or none");
    refuseColours(stage, lvgl8Byte, {is(O::alpha, "plane")}, both(ExportFormat::lvgl8),
                  "--alpha=plane does not go with " + colourWordsOf(lvgl8Byte) +
                      " for LVGL 8: it has no plane of alpha after 8-bit colours; take --alpha=interleaved "
                      "(TRUE_COLOR_ALPHA)");
    // Both forms of LVGL 8 are masked out: this stricter test would refuse the 8-bit colours with
    // --alpha=interleaved, which the two rules above allow.
    refuseColours(stage, noAlphaPlanes, {given(O::alpha)}, Outputs(kEveryOutput & ~both(ExportFormat::lvgl8)),
                  "--alpha is only for " + colourWordsOf(alphaPlanes) +
                      ": the others hold their alpha themselves, or none");
    // Tests given() and not is("big"), so --byte-order=little is refused too: for these formats
    // neither word would have an effect.
    refuseColours(stage, notByteOrdered, {given(O::byteOrder)}, kEveryOutput,
                  "--byte-order is only for " + colourWordsOf(byteOrdered) +
                      ": the others are written a byte at a time, in one order");
    return stage;
}

// The colour formats where they do not go yet: coded rows; and the options
// that pack them beyond their rule in any table.
Stage notYetColoured() {
    using O = OptionId;
    Stage stage;
    // The colour condition also looks at the default, so --compress without --color-format is seen
    // as rgb565 and passes.
    refuseColours(stage, notRgb565, {given(O::compress)}, kEveryOutput,
                  "--color-format other than rgb565 is not yet taken with --compress");
    // One rule for each option, so that the message can name the one that was given. The list is
    // written by hand: another option that packs the colour formats, and that tables can't take,
    // has to be added here.
    for (const OptionId option : {O::channelOrder, O::bitOrder, O::monoLayout, O::invert, O::threshold, O::chromaKey,
                                  O::alphaFrom}) {
        stage.push_back(notYet(option));
    }
    return stage;
}

// What LVGL 8 has no image of, each with the nearest that it has.
void refuseLvgl8Colours(Stage& stage) {
    // Both forms are meant, one image and a table. The rules go into the caller's stage, after the
    // one for mono, which the predicates used here leave out.
    const Outputs lvgl8 = both(ExportFormat::lvgl8);
    refuseColours(stage, deepColour, {}, lvgl8,
                  "LVGL 8 does not take " + colourWordsOf(deepColour) +
                      ": it has no 18- or 24-bit colour; take --color-format=xrgb8888 (LV_COLOR_DEPTH 32)");
    refuseColours(stage, plainGrey, {}, lvgl8,
                  "LVGL 8 does not take " + colourWordsOf(plainGrey) +
                      ": it has no grey images; take --color-format=rgb565, or a8 for a mask drawn in the "
                      "image's recolour");
    refuseColours(stage, greyWithAlpha, {}, lvgl8,
                  "LVGL 8 does not take " + colourWordsOf(greyWithAlpha) +
                      ": it has no grey images; take --color-format=argb8888 (LV_COLOR_DEPTH 32), or a8 for a "
                      "mask drawn in the image's recolour");
    // Refuses the one word "big". With little, given or by default, these formats are taken.
    refuseColours(stage, lvgl8Wide, {is(OptionId::byteOrder, "big")}, lvgl8,
                  "--byte-order=big does not go with " + colourWordsOf(lvgl8Wide) +
                      " for LVGL 8: its 32-bit colour is B, G, R, A in memory");
}

// What LVGL 9 does not draw as the colour formats pack it.
Stage lvglColours() {
    using E = ExportFormat;
    using O = OptionId;
    Stage stage;
    // Covers LVGL 8 and 9 alike. The rules below rely on it, since notInLvgl9() and notInLvgl8()
    // both skip mono: without this one, mono would get through to an LVGL output.
    refuseColours(stage, mono, {}, kLvglOutputs,
                  "--color-format=mono does not go with the lvgl format: LVGL's 1-bit images are masks; take "
                  "--color-format=a1, whose bits are the alpha");
    refuseColours(stage, notInLvgl9, {}, both(E::lvgl9),
                  "the lvgl format does not take " + colourWordsOf(notInLvgl9) +
                      ": LVGL 9 draws no image of their pixels");
    refuseLvgl8Colours(stage);
    refuseColours(stage, lvgl9Rgb, {is(O::byteOrder, "big")}, both(E::lvgl9),
                  "--byte-order=big does not go with " + colourWordsOf(lvgl9Rgb) +
                      " for LVGL 9: it holds their values low byte first");
    stage.push_back(refuse({given(O::channelOrder)}, kLvglOutputs,
                           "--channel-order does not go with the lvgl format: LVGL keeps red and blue where its "
                           "colour format says"));
    // Only lsb is refused: --bit-order=msb says what LVGL does anyway. --channel-order above is
    // refused with either word.
    stage.push_back(refuse({is(O::bitOrder, "lsb")}, kLvglOutputs,
                           "--bit-order=lsb does not go with the lvgl format: LVGL reads pixels below a byte from "
                           "the most significant bit"));
    stage.push_back(refuse({given(O::chromaKey)}, single(E::lvgl9),
                           "--chroma-key does not go with LVGL 9: its images have no key colour; take a format "
                           "with alpha"));
    return stage;
}

// What a bitmap cannot hold, and the options that do not go with others.
Stage colourCombinations() {
    using E = ExportFormat;
    using O = OptionId;
    Stage stage;
    // Refuses single pictures only, as makeRules() refuses a table in bmp in a stage of its own.
    // The message lists the formats by the opposite test, so both follow the registry when a
    // format gains or loses its bitmap.
    refuseColours(stage, notInBitmaps, {}, single(E::bmp),
                  "the bmp format holds only " +
                      colourWordsOf([](const ColourFormat& f) { return f.bitmap != BitmapKind::none; }));
    stage.push_back(refuse({given(O::channelOrder)}, single(E::bmp),
                           "--channel-order does not go with the bmp format: a bitmap keeps red and blue where its own "
                           "layout puts them"));
    stage.push_back(refuse({is(O::bitOrder, "lsb")}, single(E::bmp),
                           "--bit-order=lsb does not go with the bmp format: a 1-bit bitmap's rows start at the most "
                           "significant bit"));
    stage.push_back(refuse({is(O::monoLayout, "pages")}, single(E::bmp),
                           "--mono-layout=pages does not go with the bmp format: a bitmap holds rows"));
    stage.push_back(refuse({is(O::monoLayout, "pages"), is(O::rows, "bottom-up")}, kEveryOutput,
                           "--mono-layout=pages does not go with --rows=bottom-up: a page keeps its top row in bit 0"));
    // Any one of the three words is enough. --threshold=100 with --quantize=round is refused, and
    // with truncate, given or by default, it is taken. A new rule of --quantize that chooses
    // levels itself has to be added to this list.
    stage.push_back(refuse({given(O::threshold), Condition{O::quantize, {"round", "ordered", "diffusion"}}},
                           kEveryOutput,
                           "--threshold goes only with --quantize=truncate: the other rules choose each pixel's level "
                           "themselves"));
    stage.push_back(refuse({given(O::chromaKey), given(O::background)}, kEveryOutput,
                           "--chroma-key does not go with --background: a picture blended onto it is opaque"));
    stage.push_back(refuse({given(O::chromaKey), given(O::alpha)}, kEveryOutput,
                           "--chroma-key does not go with --alpha: the alpha is written itself"));
    return stage;
}

// `when`, and the output carries no alpha: --alpha is not given.
std::vector<Condition> withoutAlpha(std::vector<Condition> when) {
    // Appended to the caller's conditions, so --premultiply alone is refused, and with --alpha
    // this last condition fails and the rule does not apply.
    when.push_back(is(OptionId::alpha, ""));
    return when;
}

// Several rules overlap: --progmem with an lvgl output meets both its own rule and
// onlyFor(O::progmem), and --compress does likewise. The one with the fuller reason stands in the
// earlier stage, so keep that order when adding or moving rules. Rules that belong to one
// question, such as the three pairs of sizes, share a stage.
std::vector<Stage> makeRules() {
    using E = ExportFormat;
    using O = OptionId;
    // The message is left empty because the judge writes it from the name itself. The condition
    // given() keeps it to names set by the option.
    Rule name = refuse({given(O::name)}, kEveryOutput, "");
    name.judge = nameError;
    // LVGL names have a second check, limited to the LVGL outputs and placed in a stage before the
    // general one, which covers these outputs as well.
    Rule lvglName = refuse({given(O::name)}, kLvglOutputs, "");
    lvglName.judge = [](const Arguments& args) { return lvglNameError(args.options.name); };
    return {
        {refuse({given(O::progmem)}, kLvglOutputs,
                "--progmem does not go with the lvgl format: LVGL reads an image's pixels as ordinary memory, "
                "never through pgm_read_word()")},
        {refuse({given(O::linkage)}, kLvglOutputs,
                "--linkage does not go with the lvgl format: the descriptor is always an external definition in "
                "its own C file")},
        // The options of C arrays with any other output: the first one given is named.
        {onlyFor(O::name), onlyFor(O::align), onlyFor(O::section), onlyFor(O::progmem), onlyFor(O::linkage)},
        {onlyFor(O::lvgl)},
        {refuse({is(O::rows, "bottom-up")}, kLvglOutputs,
                "--rows=bottom-up does not go with the lvgl format: LVGL draws rows top-down")},
        {lvglName},
        {onlyFor(O::tiles), onlyFor(O::premultiply)},
        {refuse({}, tables(E::bmp), "a bmp output holds one picture: write many to a c, raw or lvgl output")},
        {refuse({given(O::compress)}, kLvglOutputs,
                "--compress does not go with the lvgl format: LVGL takes its own compressed images, not these rows")},
        {onlyFor(O::compress)},
        {onlyFor(O::rowIndex)},
        {refuse({given(O::rowIndex), is(O::compress, "")}, kEveryOutput,
                "--row-index goes with --compress=rle: an uncoded row is found by its width, without an index")},
        {refuse({given(O::progmem), given(O::section)}, kEveryOutput,
                "--progmem does not go with --section: on AVR, PROGMEM data goes to .progmem.data whatever "
                "section is named")},
        {name},
        {refuse({is(O::byteOrder, "big")}, both(E::bmp),
                "--byte-order=big does not go with the bmp format: a bitmap is always little-endian")},
        {refuse({given(O::alpha), given(O::background)}, kEveryOutput,
                "--alpha does not go with --background: a picture blended onto it is opaque")},
        {refuse({given(O::alpha)}, both(E::bmp),
                "--alpha does not go with the bmp format: a 16-bit bitmap of RGB565 holds no alpha")},
        {refuse({is(O::alpha, "interleaved")}, both(E::lvgl9),
                "--alpha=interleaved does not go with LVGL 9: its software renderer does not draw RGB565 with "
                "interleaved alpha; take --alpha=plane (RGB565A8)")},
        {refuse({is(O::alpha, "plane"), is(O::byteOrder, "big")}, both(E::lvgl9),
                "--alpha=plane does not go with --byte-order=big for LVGL 9: it has no RGB565A8 with swapped bytes")},
        {refuse({given(O::resize), given(O::fit)}, kEveryOutput, "--resize does not go with --fit: take one size"),
         refuse({given(O::resize), given(O::fill)}, kEveryOutput, "--resize does not go with --fill: take one size"),
         refuse({given(O::fit), given(O::fill)}, kEveryOutput, "--fit does not go with --fill: take one size")},
        {refuse({given(O::filter), is(O::resize, ""), is(O::fit, ""), is(O::fill, "")}, kEveryOutput,
                "--filter is only for --resize, --fit and --fill"),
         refuse({given(O::resizeSpace), is(O::resize, ""), is(O::fit, ""), is(O::fill, "")}, kEveryOutput,
                "--resize-space is only for --resize, --fit and --fill")},
        {refuse(withoutAlpha({given(O::premultiply)}), kEveryOutput,
                "--premultiply is only for an output that carries alpha: give --alpha too")},
        lvglColours(),
        notYetColoured(),
        colourRules(),
        colourCombinations(),
    };
}

}  // namespace

const std::vector<OptionDef>& optionTable() {
    // Built on the first call and kept until the program ends, so references into it, such as
    // those from optionDef(), stay good. Since C++11 a first call from several threads builds it
    // once. Entering this initialisation again from makeTable() would be undefined behaviour.
    static const std::vector<OptionDef> table = makeTable();
    return table;
}

const OptionDef& optionDef(OptionId id) {
    // Walks the table from the start, so an entry's position need not match its OptionId, and of
    // two entries with one id the first would be found.
    for (const OptionDef& def : optionTable()) {
        if (def.id == id) return def;
    }
    // Reached when an OptionId has no entry in the table, which is a mistake in the program and
    // not in the user's input. For an option named in onlyFor() or notYet() it shows at the first
    // call of refusedCombinations().
    throw std::logic_error("an option without its entry in the table");
}

const std::vector<Stage>& refusedCombinations() {
    // makeRules() reads the table through optionDef(), so the dependency runs from the rules to
    // the table and must not be turned round. If it throws, the static stays uninitialised and the
    // next call tries again.
    static const std::vector<Stage> stages = makeRules();
    return stages;
}

}  // namespace bmp565
