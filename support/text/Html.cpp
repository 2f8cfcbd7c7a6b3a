/*
 * Encodes and decodes HTML character entities against one table built from kNamed on first use.
 * BuildTable sorts the named entities by code point, turns each into an "&name;" row with its one-
 * or two-byte text, and appends the two numeric markers. HtmlEncode and HtmlDecode both walk that
 * table in order, so the first matching row wins. Encoding looks for row texts at every byte;
 * decoding looks only at '&' and tries named rows before the hexadecimal and then the decimal
 * reference. Both step past what they insert, so no output is scanned again.
 */
#include "support/text/Html.h"

#include "support/text/Convert.h"

#include <algorithm>
#include <cstring>

namespace {

// One row of the source list; BuildTable turns codePoint into the row's bytes.
struct NamedEntity {
    const char* name;
    unsigned codePoint;
};

// Every named entity of HTML 4.01, and "apos".
const NamedEntity kNamed[] = {
    {"quot", 34},
    {"amp", 38},
    {"apos", 39},
    {"lt", 60},
    {"gt", 62},
    // Latin-1
    {"nbsp", 160},
    {"iexcl", 161},
    {"cent", 162},
    {"pound", 163},
    {"curren", 164},
    {"yen", 165},
    {"brvbar", 166},
    {"sect", 167},
    {"uml", 168},
    {"copy", 169},
    {"ordf", 170},
    {"laquo", 171},
    {"not", 172},
    {"shy", 173},
    {"reg", 174},
    {"macr", 175},
    {"deg", 176},
    {"plusmn", 177},
    {"sup2", 178},
    {"sup3", 179},
    {"acute", 180},
    {"micro", 181},
    {"para", 182},
    {"middot", 183},
    {"cedil", 184},
    {"sup1", 185},
    {"ordm", 186},
    {"raquo", 187},
    {"frac14", 188},
    {"frac12", 189},
    {"frac34", 190},
    {"iquest", 191},
    {"Agrave", 192},
    {"Aacute", 193},
    {"Acirc", 194},
    {"Atilde", 195},
    {"Auml", 196},
    {"Aring", 197},
    {"AElig", 198},
    {"Ccedil", 199},
    {"Egrave", 200},
    {"Eacute", 201},
    {"Ecirc", 202},
    {"Euml", 203},
    {"Igrave", 204},
    {"Iacute", 205},
    {"Icirc", 206},
    {"Iuml", 207},
    {"ETH", 208},
    {"Ntilde", 209},
    {"Ograve", 210},
    {"Oacute", 211},
    {"Ocirc", 212},
    {"Otilde", 213},
    {"Ouml", 214},
    {"times", 215},
    {"Oslash", 216},
    {"Ugrave", 217},
    {"Uacute", 218},
    {"Ucirc", 219},
    {"Uuml", 220},
    {"Yacute", 221},
    {"THORN", 222},
    {"szlig", 223},
    {"agrave", 224},
    {"aacute", 225},
    {"acirc", 226},
    {"atilde", 227},
    {"auml", 228},
    {"aring", 229},
    {"aelig", 230},
    {"ccedil", 231},
    {"egrave", 232},
    {"eacute", 233},
    {"ecirc", 234},
    {"euml", 235},
    {"igrave", 236},
    {"iacute", 237},
    {"icirc", 238},
    {"iuml", 239},
    {"eth", 240},
    {"ntilde", 241},
    {"ograve", 242},
    {"oacute", 243},
    {"ocirc", 244},
    {"otilde", 245},
    {"ouml", 246},
    {"divide", 247},
    {"oslash", 248},
    {"ugrave", 249},
    {"uacute", 250},
    {"ucirc", 251},
    {"uuml", 252},
    {"yacute", 253},
    {"thorn", 254},
    {"yuml", 255},
    // Latin Extended, spacing modifiers, general punctuation
    {"OElig", 338},
    {"oelig", 339},
    {"Scaron", 352},
    {"scaron", 353},
    {"Yuml", 376},
    {"fnof", 402},
    {"circ", 710},
    {"tilde", 732},
    // Greek
    {"Alpha", 913},
    {"Beta", 914},
    {"Gamma", 915},
    {"Delta", 916},
    {"Epsilon", 917},
    {"Zeta", 918},
    {"Eta", 919},
    {"Theta", 920},
    {"Iota", 921},
    {"Kappa", 922},
    {"Lambda", 923},
    {"Mu", 924},
    {"Nu", 925},
    {"Xi", 926},
    {"Omicron", 927},
    {"Pi", 928},
    {"Rho", 929},
    {"Sigma", 931},
    {"Tau", 932},
    {"Upsilon", 933},
    {"Phi", 934},
    {"Chi", 935},
    {"Psi", 936},
    {"Omega", 937},
    {"alpha", 945},
    {"beta", 946},
    {"gamma", 947},
    {"delta", 948},
    {"epsilon", 949},
    {"zeta", 950},
    {"eta", 951},
    {"theta", 952},
    {"iota", 953},
    {"kappa", 954},
    {"lambda", 955},
    {"mu", 956},
    {"nu", 957},
    {"xi", 958},
    {"omicron", 959},
    {"pi", 960},
    {"rho", 961},
    {"sigmaf", 962},
    {"sigma", 963},
    {"tau", 964},
    {"upsilon", 965},
    {"phi", 966},
    {"chi", 967},
    {"psi", 968},
    {"omega", 969},
    {"thetasym", 977},
    {"upsih", 978},
    {"piv", 982},
    {"ensp", 8194},
    {"emsp", 8195},
    {"thinsp", 8201},
    {"zwnj", 8204},
    {"zwj", 8205},
    {"lrm", 8206},
    {"rlm", 8207},
    {"ndash", 8211},
    {"mdash", 8212},
    {"lsquo", 8216},
    {"rsquo", 8217},
    {"sbquo", 8218},
    {"ldquo", 8220},
    {"rdquo", 8221},
    {"bdquo", 8222},
    {"dagger", 8224},
    {"Dagger", 8225},
    {"bull", 8226},
    {"hellip", 8230},
    {"permil", 8240},
    {"prime", 8242},
    {"Prime", 8243},
    {"lsaquo", 8249},
    {"rsaquo", 8250},
    {"oline", 8254},
    {"frasl", 8260},
    {"euro", 8364},
    // Letter-like symbols and arrows
    {"image", 8465},
    {"weierp", 8472},
    {"real", 8476},
    {"trade", 8482},
    {"alefsym", 8501},
    {"larr", 8592},
    {"uarr", 8593},
    {"rarr", 8594},
    {"darr", 8595},
    {"harr", 8596},
    {"crarr", 8629},
    {"lArr", 8656},
    {"uArr", 8657},
    {"rArr", 8658},
    {"dArr", 8659},
    {"hArr", 8660},
    // Mathematical operators
    {"forall", 8704},
    {"part", 8706},
    {"exist", 8707},
    {"empty", 8709},
    {"nabla", 8711},
    {"isin", 8712},
    {"notin", 8713},
    {"ni", 8715},
    {"prod", 8719},
    {"sum", 8721},
    {"minus", 8722},
    {"lowast", 8727},
    {"radic", 8730},
    {"prop", 8733},
    {"infin", 8734},
    {"ang", 8736},
    {"and", 8743},
    {"or", 8744},
    {"cap", 8745},
    {"cup", 8746},
    {"int", 8747},
    {"there4", 8756},
    {"sim", 8764},
    {"cong", 8773},
    {"asymp", 8776},
    {"ne", 8800},
    {"equiv", 8801},
    {"le", 8804},
    {"ge", 8805},
    {"sub", 8834},
    {"sup", 8835},
    {"nsub", 8836},
    {"sube", 8838},
    {"supe", 8839},
    {"oplus", 8853},
    {"otimes", 8855},
    {"perp", 8869},
    {"sdot", 8901},
    // Technical, geometric shapes, miscellaneous symbols
    {"lceil", 8968},
    {"rceil", 8969},
    {"lfloor", 8970},
    {"rfloor", 8971},
    {"lang", 9001},
    {"rang", 9002},
    {"loz", 9674},
    {"spades", 9824},
    {"clubs", 9827},
    {"hearts", 9829},
    {"diams", 9830},
};

// Entity texts of the two marker rows. HtmlDecode tells the hexadecimal row from the decimal one
// only by comparing a row's entity with kHexMarker, so the two texts must differ.
const char kHexMarker[] = "&#xn;";
const char kDecimalMarker[] = "&#n;";

// Rows come out in ascending code-point order, so every one-byte row precedes every two-byte row
// and is tried first. Example: the bytes 0x26 0x60 ("&`") match the "&amp;" row (38) before
// "&spades;", whose 9824 = 0x2660 gives those same bytes, so they encode as "&amp;`".
std::vector<HtmlEntity> BuildTable() {
    std::vector<NamedEntity> named(std::begin(kNamed), std::end(kNamed));
    // stable_sort keeps kNamed's listing order among any equal code points, and that order decides
    // which row a scan meets first.
    std::stable_sort(named.begin(), named.end(), [](const NamedEntity& a, const NamedEntity& b) {
        return a.codePoint < b.codePoint;
    });
    std::vector<HtmlEntity> table;
    for (const NamedEntity& e : named) {
        std::string text;
        // No row has code point 32, so this row is the only one whose text is a space: HtmlEncode
        // writes every space as "&nbsp;", and decoding "&nbsp;" gives a space.
        if (e.codePoint == 160)
            text = " "; // a non-breaking space is written as a plain one
        else if (e.codePoint <= 0xFF)
            text = std::string(1, static_cast<char>(e.codePoint));
        else
            text = {static_cast<char>(e.codePoint >> 8), static_cast<char>(e.codePoint & 0xFF)};
        // Example: euro, 8364 = 0x20AC, gets the bytes 0x20 then 0xAC; as 0x20 is a space,
        // encoding meets the nbsp row first at that byte, so this row only takes effect when
        // decoding.
        table.push_back({std::string("&") + e.name + ";", text});
    }
    // The markers come last, so named rows are always tried before numeric references; their empty
    // text is how both scans recognise them.
    table.push_back({kHexMarker, std::string()});
    table.push_back({kDecimalMarker, std::string()});
    return table;
}

// A numeric reference "&#65;" or "&#x41;" at the start of s: its length and
// byte, or 0.
size_t MatchNumeric(const std::string& s, size_t at, bool hex, char& byte) {
    // The first ';' at or after at ends the candidate, however far away it is; no ';' at all means
    // no match.
    size_t semi = s.find(';', at);
    if (semi == std::string::npos) return 0;
    std::string piece = s.substr(at, semi - at + 1);
    const char* lead = hex ? "&#x" : "&#";
    size_t leadLen = std::strlen(lead);
    // At least one character must sit between the lead and the ';', so "&#;" and "&#x;" are
    // rejected here.
    if (piece.size() < leadLen + 2 || piece.compare(0, leadLen, lead) != 0) return 0;
    std::string number = piece.substr(leadLen, piece.size() - leadLen - 1);
    // -1 is both the default for unreadable text and the failure signal, so a reference whose
    // number reads as -1 is not matched either.
    int value = hex ? HexToInt(number, -1) : StrToInt(number, -1);
    if (value == -1) return 0;
    // Only the low byte is kept: "&#321;" gives 321 & 0xFF = 65, the same byte as "&#65;".
    byte = static_cast<char>(value & 0xFF);
    // The length covers lead, digits and ';', e.g. 6 for "&#x41;"; HtmlDecode replaces exactly
    // that many bytes.
    return piece.size();
}

} // namespace

// The function-local static is built by BuildTable on the first call; every later call returns a
// reference to that same table.
const std::vector<HtmlEntity>& HtmlEntityTable() {
    static const std::vector<HtmlEntity> table = BuildTable();
    return table;
}

std::string HtmlEncode(const char* text) {
    std::string s = text ? std::string(text) : std::string();
    const std::vector<HtmlEntity>& table = HtmlEntityTable();
    size_t pos = 0;
    while (pos < s.size()) {
        bool replaced = false;
        // The first row whose bytes equal the text at pos wins, so where a one-byte row and a
        // two-byte row share a first byte, the one-byte row is used.
        for (const HtmlEntity& row : table) {
            if (row.text.empty()) continue;
            if (s.compare(pos, row.text.size(), row.text) == 0) {
                s.replace(pos, row.text.size(), row.entity);
                // Stepping past the inserted entity keeps its own '&' from matching the "&amp;"
                // row again, which would otherwise grow the text without end.
                pos += row.entity.size();
                replaced = true;
                break;
            }
        }
        // A byte no row matches is kept as it is.
        if (!replaced) ++pos;
    }
    return s;
}

std::string HtmlDecode(const char* text) {
    std::string s = text ? std::string(text) : std::string();
    const std::vector<HtmlEntity>& table = HtmlEntityTable();
    size_t pos = 0;
    while (pos < s.size()) {
        size_t inserted = 0;
        // Only a '&' can start a reference; every other byte is passed over.
        if (s[pos] == '&') {
            for (const HtmlEntity& row : table) {
                if (!row.text.empty()) {
                    // The comparison is case-sensitive, so "&Agrave;" and "&agrave;" give
                    // different bytes and "&AMP;" stays as text.
                    if (s.compare(pos, row.entity.size(), row.entity) == 0) {
                        s.replace(pos, row.entity.size(), row.text);
                        inserted = row.text.size();
                        break;
                    }
                    // Only the marker rows reach the numeric check below.
                    continue;
                }
                char byte;
                // The hexadecimal marker row precedes the decimal one, so "&#x..." is tried as hex
                // before the decimal row gets a turn.
                size_t len = MatchNumeric(s, pos, row.entity == kHexMarker, byte);
                if (len) {
                    // The whole reference becomes a single byte.
                    s.replace(pos, len, 1, byte);
                    inserted = 1;
                    break;
                }
            }
        }
        // Stepping past the decoded text keeps it from being decoded again: "&amp;lt;" becomes
        // "&lt;", not "<".
        pos += inserted ? inserted : 1;
    }
    return s;
}

// The std::string forms pass c_str(), so text after an embedded NUL byte is not seen.
std::string HtmlEncode(const std::string& text) {
    return HtmlEncode(text.c_str());
}
std::string HtmlDecode(const std::string& text) {
    return HtmlDecode(text.c_str());
}
