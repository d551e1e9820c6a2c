/*
 * Decides which names a generated file may use and makes a default one from a file name.
 * defaultIdentifier passes the base name through stemOf and identifierBytes, adds a prefix or
 * suffix where needed, and asks identifierProblem whether the result can stand. That check goes
 * from spelling to keywords to reserved and taken names, over constant sets that are built on
 * first use. Separate helpers check linker section names and make text fit to stand inside a
 * comment.
 */
#include <algorithm>
#include <cctype>
#include <set>

#include "export/export.h"

namespace bmp565 {
namespace {

// The keywords of C99, C11 and C23 and of C++11 to C++20, the alternative
// tokens among them.
const std::set<std::string>& keywords() {
    static const std::set<std::string> words = {
        "_Alignas", "_Alignof", "_Atomic", "_BitInt", "_Bool", "_Complex", "_Decimal128", "_Decimal32",
        "_Decimal64", "_Generic", "_Imaginary", "_Noreturn", "_Static_assert", "_Thread_local", "alignas",
        "alignof", "and", "and_eq", "asm", "auto", "bitand", "bitor", "bool", "break", "case", "catch", "char",
        "char16_t", "char32_t", "char8_t", "class", "co_await", "co_return", "co_yield", "compl", "concept",
        "const", "const_cast", "consteval", "constexpr", "constinit", "continue", "decltype", "default", "delete",
        "do", "double", "dynamic_cast", "else", "enum", "explicit", "export", "extern", "false", "float", "for",
        "friend", "goto", "if", "inline", "int", "long", "mutable", "namespace", "new", "noexcept", "not",
        "not_eq", "nullptr", "operator", "or", "or_eq", "private", "protected", "public", "register",
        "reinterpret_cast", "requires", "restrict", "return", "short", "signed", "sizeof", "static",
        "static_assert", "static_cast", "struct", "switch", "template", "this", "thread_local", "throw", "true",
        "try", "typedef", "typeid", "typename", "typeof", "typeof_unqual", "union", "unsigned", "using",
        "virtual", "void", "volatile", "wchar_t", "while", "xor", "xor_eq"};
    return words;
}

// The stem comes in upper case, and its first letter, U or not, tells unsigned from signed.
// UINT_LEAST8 gives uint_least8_t, UINT_LEAST8_MAX and UINT_LEAST8_WIDTH; INT8 gives INT8_MIN as
// well.
void addIntegerNames(std::set<std::string>& names, const std::string& stem) {
    std::string lower = stem;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    names.insert(lower + "_t");
    for (const char* suffix : {"_MAX", "_WIDTH"}) names.insert(stem + suffix);
    if (stem[0] != 'U') names.insert(stem + "_MIN");
}

// What <stdint.h> and <limits.h> define (C99 to C23, and glibc), so that a
// header which includes them can use none of these names for its own.
std::set<std::string> standardHeaderNames() {
    std::set<std::string> names = {
        "INT8_C", "INT16_C", "INT32_C", "INT64_C", "INTMAX_C", "UINT8_C", "UINT16_C", "UINT32_C", "UINT64_C",
        "UINTMAX_C", "SIZE_MAX", "SIZE_WIDTH", "PTRDIFF_MIN", "PTRDIFF_MAX", "PTRDIFF_WIDTH", "SIG_ATOMIC_MIN",
        "SIG_ATOMIC_MAX", "SIG_ATOMIC_WIDTH", "WCHAR_MIN", "WCHAR_MAX", "WCHAR_WIDTH", "WINT_MIN", "WINT_MAX",
        "WINT_WIDTH", "CHAR_BIT", "MB_LEN_MAX", "BOOL_MAX", "BOOL_WIDTH", "BITINT_MAXWIDTH", "CHAR_MIN",
        "CHAR_MAX", "CHAR_WIDTH", "UCHAR_MAX", "UCHAR_WIDTH", "SCHAR_MIN", "SCHAR_MAX", "SCHAR_WIDTH",
        "SHRT_MIN", "SHRT_MAX", "SHRT_WIDTH", "USHRT_MAX", "USHRT_WIDTH", "INT_MIN", "INT_MAX", "INT_WIDTH",
        "UINT_MAX", "UINT_WIDTH", "LONG_MIN", "LONG_MAX", "LONG_WIDTH", "ULONG_MAX", "ULONG_WIDTH", "LLONG_MIN",
        "LLONG_MAX", "LLONG_WIDTH", "ULLONG_MAX", "ULLONG_WIDTH"};
    // Builds 28 stems: two signs by three kinds by four widths, such as INT_FAST16, then INTPTR,
    // INTMAX and their unsigned forms, which have no width in their names.
    for (const char* sign : {"INT", "UINT"}) {
        for (const char* bits : {"8", "16", "32", "64"}) {
            for (const char* kind : {"", "_LEAST", "_FAST"}) addIntegerNames(names, sign + std::string(kind) + bits);
        }
        for (const char* kind : {"PTR", "MAX"}) addIntegerNames(names, sign + std::string(kind));
    }
    return names;
}

// Names a header cannot declare although C allows them: what <stdio.h>
// declares as objects, types and macros (a firmware file that includes both
// would not compile), C++'s namespace std, main, and what GCC and Clang
// predefine in their GNU modes.
bool isTaken(const std::string& name) {
    static const std::set<std::string> names = [] {
        std::set<std::string> taken = standardHeaderNames();
        taken.insert({"stdin", "stdout", "stderr", "EOF", "BUFSIZ", "FILENAME_MAX", "FOPEN_MAX", "L_tmpnam",
                      "L_ctermid", "P_tmpdir", "TMP_MAX", "SEEK_SET", "SEEK_CUR", "SEEK_END", "NULL", "FILE",
                      "fpos_t", "size_t", "std", "main", "linux", "unix", "i386"});
        return taken;
    }();
    return names.count(name) != 0;
}

// What C and C++ keep for the compiler and its library: a leading underscore
// before a capital letter or another underscore, and two underscores in a row
// anywhere (__LINE__, _Pragma, __x86_64__, _GNU_SOURCE, _STDINT_H).
bool isReserved(const std::string& name) {
    // A single underscore before a small letter passes here, as in _foo; identifierProblem still
    // refuses _foo because its macro would be _FOO_WIDTH.
    const bool leading = name.size() >= 2 && name[0] == '_' && (name[1] == '_' || (name[1] >= 'A' && name[1] <= 'Z'));
    return leading || name.find("__") != std::string::npos;
}

// Compares ASCII ranges, so the locale has no say. A digit is refused only where first is true;
// isSectionName and identifierBytes pass false for every byte and so let a leading digit through.
bool isIdentifierByte(unsigned char c, bool first) {
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    return letter || (!first && c >= '0' && c <= '9');
}

std::string stemOf(const std::string& baseName) {
    const std::size_t dot = baseName.rfind('.');
    return dot == std::string::npos ? baseName : baseName.substr(0, dot);
}

}  // namespace

std::string upperCase(const std::string& ident) {
    std::string upper = ident;
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return upper;
}

NameProblem identifierProblem(const std::string& ident) {
    if (ident.empty()) return NameProblem::notIdentifier;
    for (std::size_t i = 0; i < ident.size(); ++i) {
        if (!isIdentifierByte(static_cast<unsigned char>(ident[i]), i == 0)) return NameProblem::notIdentifier;
    }
    if (keywords().count(ident) != 0) return NameProblem::keyword;
    const std::string upper = upperCase(ident);
    // The name is tested as written, then each macro made from its upper-case form. So int8 is
    // refused although it is itself in no list, because INT8_WIDTH is taken, and icon_ is reserved
    // because ICON__WIDTH holds two underscores in a row.
    for (const char* suffix : {"", "_WIDTH", "_HEIGHT", "_H", "_IMPLEMENTATION"}) {
        const std::string made = *suffix ? upper + suffix : ident;
        if (isReserved(made)) return NameProblem::reserved;
        if (isTaken(made)) return NameProblem::taken;
    }
    return NameProblem::none;
}

// No quote, backslash, space or control byte gets through, so the name can stand between double
// quotes in source text without escaping.
bool isSectionName(const std::string& name) {
    const auto allowed = [](unsigned char c) {
        return isIdentifierByte(c, false) || c == '.' || c == '$' || c == '-' || c == ',';
    };
    return !name.empty() && std::all_of(name.begin(), name.end(), allowed);
}

// Every byte outside [A-Za-z0-9_] becomes '_', a run of them one, and none
// is left at either end.
std::string identifierBytes(const std::string& stem) {
    std::string ident;
    for (const char c : stem) {
        const char kept = isIdentifierByte(static_cast<unsigned char>(c), false) ? c : '_';
        // A '_' is kept only after a byte that is not one, which drops leading ones and folds
        // runs: "--my  icon(1)" is my_icon_1_ after the loop. At most one can then be left at the
        // end, so a single pop_back is enough.
        if (kept != '_' || (!ident.empty() && ident.back() != '_')) ident += kept;
    }
    if (!ident.empty() && ident.back() == '_') ident.pop_back();
    return ident;
}

// The added underscore lets the bare name lv match LV_, while lvgl still does not, its third
// letter being G.
bool isLvglName(const std::string& ident) { return upperCase(ident + "_").compare(0, 3, "LV_") == 0; }

std::string lvglNameError(const std::string& ident) {
    if (!isLvglName(ident)) return {};
    return "--name: '" + ident + "' is a name of LVGL's kind: the lvgl format takes none that starts with lv_ "
           "or LV_ (in any case), nor lv, whose array would be lv_map, since LVGL names its own functions, types "
           "and macros so";
}

std::string defaultIdentifier(const std::string& baseName, ExportFormat format) {
    std::string ident = identifierBytes(stemOf(baseName));
    if (ident.empty()) return "image";
    const bool digit = ident[0] >= '0' && ident[0] <= '9';
    // 3d becomes img_3d for every format, and lv_icon becomes img_lv_icon for the lvgl formats
    // alone.
    if (digit || (isLvgl(format) && isLvglName(ident))) ident.insert(0, "img_");
    // identifierBytes leaves no underscore at either end and no two in a row, so what can still
    // fail is a keyword or a taken name: int becomes int_img. The result is not checked again, as
    // no listed word ends that way.
    return identifierProblem(ident) == NameProblem::none ? ident : ident + "_img";
}

std::string shownInComment(const std::string& name) {
    std::string shown = name;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        const bool next = i + 1 < name.size() && ((c == '*' && name[i + 1] == '/') || (c == '/' && name[i + 1] == '*'));
        const bool previous = i > 0 && ((c == '/' && name[i - 1] == '*') || (c == '*' && name[i - 1] == '/'));
        // A control byte could end the line, and a backslash at its end would join the next line
        // to a // comment. Each byte of a non-ASCII UTF-8 character becomes a '?' of its own.
        if (c < 0x20 || c >= 0x7F || c == '\\' || next || previous) shown[i] = '?';
    }
    return shown;
}

}  // namespace bmp565
