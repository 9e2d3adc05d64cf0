// Campaign: a generated corpus of hostile ID files fed through the real scan
// path of the built DLL. Each kind of file is made together with what it must
// give, by construction: the ID bytes the game is handed, or no ID with the
// exact line (the failing byte, or the other spelling and where it stands).
// Each round places an Aime and a FeliCa file (or none) with random generation
// settings, triggers one scan and judges it: the outcome expected, never a
// crash or a hang, never a player's file replaced without its backup, never a
// file in another spelling touched. A fixed table of hand-written files runs
// through the same judge first, so a reader's mistake shows in any run.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <map>
#include <optional>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "campaign.h"
#include "cardgate_fixture.h"
#include "id_texts.h"

namespace {

using Bytes = std::vector<uint8_t>;

// What a file must give.
struct Expected {
    enum Kind { id, malformed, empty, other_spelling } kind = id;
    Bytes value;       // the ID, for id
    std::string line;  // otherwise the log line after "Cardgate DLL: <path>: "
};

Expected an_id(Bytes value)
{
    return {Expected::id, std::move(value), {}};
}
Expected failing_at(size_t index, bool at_end)
{
    return {Expected::malformed, {}, "fscanf[" + std::to_string(index) + "] failed: " + (at_end ? "-1" : "0")};
}
Expected spelled_otherwise(const std::string &what, size_t at)
{
    return {
        Expected::other_spelling, {}, what + " at byte " + std::to_string(at) + ": write the ID as hex digit pairs"};
}
Expected too_large(size_t size)
{
    return {Expected::malformed, {}, std::to_string(size) + " bytes, far more than an ID: malformed"};
}
Expected no_bytes()
{
    return {Expected::empty, {}, "fscanf[0] failed: -1"};
}

// How the characters of a file are stored: where character i starts.
enum class Encoding { plain, utf8_mark, utf16_little, utf16_big };

size_t byte_offset(Encoding encoding, size_t index)
{
    switch (encoding) {
    case Encoding::plain:
        return index;
    case Encoding::utf8_mark:
        return 3 + index;
    default:
        return 2 + 2 * index;
    }
}

std::string encode(const std::u16string &text, Encoding encoding)
{
    std::string bytes;
    switch (encoding) {
    case Encoding::plain:
    case Encoding::utf8_mark:
        bytes = encoding == Encoding::utf8_mark ? "\xEF\xBB\xBF" : "";
        for (char16_t c : text)
            bytes += char(c);  // the makers keep plain text to one byte a character
        break;
    case Encoding::utf16_little:
    case Encoding::utf16_big: {
        bool little = encoding == Encoding::utf16_little;
        bytes = little ? "\xFF\xFE" : "\xFE\xFF";
        for (char16_t c : text) {
            char low = char(c & 0xFF), high = char(c >> 8);
            bytes += little ? std::string{low, high} : std::string{high, low};
        }
        break;
    }
    }
    return bytes;
}

// The characters that make another spelling: seven separators, then the
// white space the reader does not take; and how the line names them.
const char16_t SPELLING_CHARS[] = u"-:.,;_+\v\f";
const int SEPARATOR_COUNT = 7;
std::string quoted(char16_t c)
{
    if (c == u'\v') return "vertical tab";
    if (c == u'\f') return "form feed";
    return std::string{'\'', char(c), '\''};
}

// One file of the corpus, made with what it must give.
struct Sample {
    std::string content;
    Expected expected;
};

// The kinds of file, each a family of hostile or valid files.
enum class Kind { valid, junk, ends_early, other_spelling, odd_run, oversized, count };

const char *kind_name(Kind kind)
{
    static const char *names[] = {"valid", "junk", "ends early", "other spelling", "odd run", "oversized"};
    return names[int(kind)];
}

class CorpusMaker {
public:
    explicit CorpusMaker(uint32_t seed) : rng_(seed) {}

    int below(int n) { return int(rng_() % unsigned(n)); }
    bool one_in(int n) { return below(n) == 0; }

    Sample make(Kind kind, size_t nbytes)
    {
        switch (kind) {
        case Kind::valid:
            return valid(nbytes);
        case Kind::junk:
            return junk(nbytes);
        case Kind::ends_early:
            return ends_early(nbytes);
        case Kind::other_spelling:
            return other_spelling(nbytes);
        case Kind::odd_run:
            return odd_run(nbytes);
        case Kind::oversized:
            return oversized(nbytes);
        case Kind::count:
            break;
        }
        return {};
    }

private:
    Encoding any_encoding()
    {
        static const Encoding encodings[] = {Encoding::plain,     Encoding::plain,        Encoding::plain,
                                             Encoding::utf8_mark, Encoding::utf16_little, Encoding::utf16_big};
        return encodings[below(6)];
    }

    // Spaces, tabs, line ends: what the reader passes over.
    std::u16string plain_space(int most)
    {
        std::u16string s(below(most + 1), u' ');
        for (char16_t &c : s)
            c = u" \t\r\n"[below(4)];
        return s;
    }

    std::u16string hex_digits(size_t count)
    {
        std::u16string s(count, u'0');
        for (char16_t &c : s)
            c = u"0123456789abcdefABCDEF"[below(22)];
        return s;
    }

    Bytes random_id(size_t nbytes)
    {
        Bytes id(nbytes);
        for (uint8_t &byte : id)
            byte = uint8_t(one_in(4) ? below(16) : below(256));
        return id;
    }

    // A byte's digits: two, or one where single_allowed (a character that is
    // no hex digit follows); either case.
    std::u16string digits_of(uint8_t byte, bool single_allowed)
    {
        char text[3];
        snprintf(text, sizeof text, single_allowed && byte < 16 && below(2) ? "%x" : "%02x", byte);
        std::u16string s;
        for (const char *c = text; *c != '\0'; c++)
            s += char16_t(below(2) ? std::toupper(*c) : *c);
        return s;
    }

    // Bytes [from, to) of id: one run of digit pairs, or white space (always
    // after the first byte) or nothing between the bytes. A byte before white
    // space (the last one when last_single_allowed) may be one digit, which
    // reads as that byte ("ABC 1" gives AB 0C 01).
    std::u16string id_text(const Bytes &id, size_t from, size_t to, bool one_run, bool last_single_allowed)
    {
        std::u16string s;
        for (size_t i = from; i < to; i++) {
            bool last = i + 1 == to;
            bool spaced = !last && !one_run && (i == from || below(2));
            std::u16string separator = spaced ? plain_space(2) + u" " : u"";
            bool single = last ? last_single_allowed && !one_run : spaced;
            s += digits_of(id[i], single) + separator;
        }
        return s;
    }

    // Every byte one digit alone, white space between them: a form of its own.
    std::u16string lone_digits_text(const Bytes &id)
    {
        std::u16string s;
        for (size_t i = 0; i < id.size(); i++) {
            if (i > 0) s += plain_space(2) + u" ";
            s += char16_t(u"0123456789abcdef"[id[i]]);
        }
        return s;
    }

    // A character the reader neither takes nor reads as another spelling;
    // in UTF-16 often one whose low byte alone would be a digit or a space.
    char16_t junk_char(Encoding encoding)
    {
        bool wide = encoding == Encoding::utf16_little || encoding == Encoding::utf16_big;
        if (wide && below(2)) return char16_t((1 + below(255)) << 8 | u"0aF \t-x"[below(7)]);
        for (;;) {
            char16_t c = char16_t(wide && one_in(4) ? below(0x10000) : below(256));
            if (c != 0 && c < 0x80 &&
                (std::isxdigit(int(c)) || std::strchr(" \t\r\n\v\f-:.,;_+xX", int(c)) != nullptr)) {
                continue;
            }
            if (c == 0 && below(2)) continue;  // NUL: often, not always
            return c;
        }
    }

    std::u16string random_chars(size_t count, Encoding encoding)
    {
        bool wide = encoding == Encoding::utf16_little || encoding == Encoding::utf16_big;
        std::u16string s(count, u' ');
        for (char16_t &c : s)
            c = char16_t(wide ? below(0x10000) : below(256));
        return s;
    }

    // An odd last byte of a UTF-16 file is no character.
    std::string with_odd_byte(std::string bytes, Encoding encoding)
    {
        if ((encoding == Encoding::utf16_little || encoding == Encoding::utf16_big) && one_in(3)) {
            bytes += char(below(256));
        }
        return bytes;
    }

    // The whole ID in a form the reader takes, then anything that ends it.
    Sample valid(size_t nbytes)
    {
        Bytes id = random_id(nbytes);
        Encoding encoding = any_encoding();
        std::u16string lead = plain_space(3);
        switch (below(6)) {
        case 0:
            lead = std::u16string(10000 + below(190001), below(2) ? u' ' : u'\t');
            encoding = Encoding::plain;
            break;
        case 1:
            lead = std::u16string((1 << 20) - 40, u'\n');
            encoding = Encoding::plain;
            break;
        default:
            break;
        }
        bool one_run = one_in(3);
        std::u16string tail;
        bool tail_is_space = false;
        switch (below(5)) {
        case 0:
            break;
        case 1:
            tail = u"\r\n";
            tail_is_space = true;
            break;
        case 2:
            tail = plain_space(2) + u" trailing words";
            tail_is_space = true;
            break;
        case 3:
            tail = hex_digits(2 * (1 + below(20))) + u"\n";
            break;  // pairs more: the run stays even
        default:
            tail = u" " + random_chars(1 + below(64), encoding);
            tail_is_space = true;
            break;
        }
        std::u16string body = id_text(id, 0, nbytes, one_run, tail_is_space);
        if (one_in(5) && tail.find_first_of(u"0123456789abcdefABCDEF") != 0) {
            for (uint8_t &byte : id)
                byte &= 0x0F;
            body = lone_digits_text(id);
        }
        std::u16string text = lead + body + tail;
        return {with_odd_byte(encode(text, encoding), encoding), an_id(id)};
    }

    // The first bytes of an ID, then a character no reading takes: the
    // failing byte is the one it stands at, or the first one an other
    // spelling's character stands at before it. Anything may follow.
    Sample junk(size_t nbytes)
    {
        Bytes id = random_id(nbytes);
        size_t bytes_before = below(int(nbytes));
        Encoding encoding = any_encoding();
        size_t after = below(65);
        switch (below(4)) {
        case 0:
            after = 256 + below(3841);
            break;
        case 1:
            if (one_in(4)) after = 1 << 20, encoding = Encoding::plain;
            break;
        default:
            break;
        }
        bool with_spelling = one_in(3);
        size_t spelled_at = with_spelling ? below(int(bytes_before) + 1) : bytes_before;
        auto spelling = [&] { return SPELLING_CHARS[below(SEPARATOR_COUNT + 2)]; };
        std::u16string text = plain_space(2);
        for (size_t i = 0; i < bytes_before; i++) {
            if (with_spelling && i == spelled_at) text += plain_space(1) + spelling();
            std::u16string separator = below(2) ? plain_space(2) : u"";
            bool non_digit_follows =
                !separator.empty() || i + 1 == bytes_before || (with_spelling && i + 1 == spelled_at);
            text += id_text(id, i, i + 1, false, non_digit_follows) + separator;
        }
        if (with_spelling && spelled_at == bytes_before) text += spelling();
        text += junk_char(encoding);
        text += random_chars(after, encoding);
        // Junk at the very start could make a byte-order mark.
        if (encoding == Encoding::plain && bytes_before == 0 && text[0] >= 0x80) text.insert(0, u" ");
        return {encode(text, encoding), failing_at(spelled_at, false)};
    }

    // Fewer bytes than the ID has, then white space or nothing: the file
    // ends where the next byte should start. A vertical tab or form feed in
    // that white space is a character where the byte should start.
    Sample ends_early(size_t nbytes)
    {
        Bytes id = random_id(nbytes);
        size_t bytes_read = below(int(nbytes));
        Encoding encoding = below(2) ? Encoding::plain : any_encoding();
        std::u16string text = plain_space(3) + id_text(id, 0, bytes_read, one_in(2), true);
        if (bytes_read == 0 && below(2)) text.clear();
        std::u16string tail = plain_space(below(2) ? 3 : 200);
        bool other_white_space = one_in(4);
        if (other_white_space) tail += char16_t(below(2) ? u'\v' : u'\f') + plain_space(3);
        text += tail;
        std::string content = with_odd_byte(encode(text, encoding), encoding);
        if (content.empty()) return {content, no_bytes()};
        return {content, failing_at(bytes_read, !other_white_space)};
    }

    // The whole ID with a '0x', a separator, a vertical tab or a form feed
    // before one of its bytes (and maybe more after): no card, and the line
    // names the first.
    Sample other_spelling(size_t nbytes)
    {
        Bytes id = random_id(nbytes);
        Encoding encoding = any_encoding();
        bool one_run = one_in(2);
        size_t first = below(int(nbytes));
        std::u16string text = plain_space(2);
        std::string what;
        size_t at = 0;
        for (size_t i = 0; i < nbytes; i++) {
            if (i == first || (i > first && one_in(4))) {
                std::u16string spelling;
                int form = below(3);
                if (form == 0) {
                    spelling = SPELLING_CHARS[below(SEPARATOR_COUNT)];
                } else if (form == 1) {
                    if (!one_run) text += plain_space(1);
                    spelling = SPELLING_CHARS[SEPARATOR_COUNT + below(2)];
                } else {
                    spelling = below(2) ? u"0x" : u"0X";
                }
                if (i == first) {
                    at = byte_offset(encoding, text.size());
                    what = form == 2 ? "'" + std::string{'0', char(spelling[1])} + "'" : quoted(spelling[0]);
                }
                text += spelling;
            }
            text += id_text(id, i, i + 1, one_run, false);
            if (!one_run && i + 1 < nbytes && below(2)) text += plain_space(2) + u" ";
        }
        text += below(2) ? u"\r\n" : u"";
        return {with_odd_byte(encode(text, encoding), encoding), spelled_otherwise(what, at)};
    }

    // One run of digits as long as the ID or longer, of an odd length: a
    // mistyped ID, not another card.
    Sample odd_run(size_t nbytes)
    {
        Encoding encoding = any_encoding();
        size_t length = 2 * nbytes - 1 + 2 * (below(3) == 0 ? 0 : below(20));
        if (one_in(6)) {
            length = 10001 + 2 * below(100000);
            encoding = Encoding::plain;
        }
        std::u16string lead = plain_space(3);
        size_t at = byte_offset(encoding, lead.size());
        std::u16string tail;
        switch (below(4)) {
        case 0:
            break;
        case 1:
            tail = u"\r\n";
            break;
        case 2:
            tail = plain_space(2) + u" 12 34";
            break;
        default:
            tail = junk_char(encoding);
            break;
        }
        std::u16string text = lead + hex_digits(length) + tail;
        return {with_odd_byte(encode(text, encoding), encoding),
                spelled_otherwise(std::to_string(length) + " digits in a row", at)};
    }

    // A valid ID in a file of 2 MiB reads; one byte more and the file holds
    // no ID, whatever it holds.
    Sample oversized(size_t nbytes)
    {
        const size_t limit = 2 << 20;
        Bytes id = random_id(nbytes);
        std::string content = encode(id_text(id, 0, nbytes, false, false) + u"\r\n", Encoding::plain);
        size_t size = below(2) ? limit : limit + 1 + below(4096);
        content.resize(size, below(2) ? ' ' : '\n');
        if (size == limit) return {content, an_id(id)};
        if (below(2)) {
            for (char &c : content)
                c = char(below(256));
        }
        return {content, too_large(size)};
    }

    std::mt19937 rng_;
};

// One ID file of a round: absent, or its contents and what they must give.
struct PlacedFile {
    std::string path;
    bool present = false;
    Sample sample;
};

std::string logged(const std::string &path, const std::string &line)
{
    return "Cardgate DLL: " + path + ": " + line + "\n";
}

Bytes bytes_of_idm(uint64_t idm)
{
    Bytes bytes(8);
    for (int i = 7; i >= 0; i--, idm >>= 8)
        bytes[i] = uint8_t(idm);
    return bytes;
}

// A hand-written file with what it must give.
struct WrittenFile {
    const char *path;
    std::string content;
    Expected expected;
};

const char AIME_PATH[] = "DEVICE\\aime.txt";
const char FELICA_PATH[] = "DEVICE\\felica.txt";

class IdFileCorpus : public CardgateTest {
protected:
    // One file's stage of the scan: its ID read, a new one generated, left
    // as it is with generation on (no other file is tried), or passed.
    enum class Stage { read, generated, kept, passed };

    // What the round expects of one file's stage; adds to `lines` the
    // messages the stage writes.
    static Stage expect_stage(const PlacedFile &file, bool generate, std::vector<std::string> &lines)
    {
        if (!file.present) return generate ? Stage::generated : Stage::passed;
        const Expected &expected = file.sample.expected;
        if (expected.kind == Expected::id) return Stage::read;
        lines.push_back(logged(file.path, expected.line));
        if (!generate) return Stage::passed;
        if (expected.kind == Expected::other_spelling) return Stage::kept;
        if (expected.kind == Expected::malformed) {
            lines.push_back(cardgate_line(LINE_MOVED_ASIDE, file.path.c_str(), file.path.c_str(), ".bak"));
        }
        return Stage::generated;
    }

    // Places the files, scans once and judges the scan; returns its outcome.
    std::string play(const PlacedFile &aime, const PlacedFile &felica, bool aime_gen, bool felica_gen, int &backups)
    {
        ScratchDirectory dir;
        CreateDirectoryW(L"DEVICE", nullptr);
        if (aime.present) dir.write_file(aime.path, aime.sample.content);
        if (felica.present) dir.write_file(felica.path, felica.sample.content);
        dir.write_settings("[aime]\naimeGen=" + std::to_string(aime_gen) + "\nfelicaGen=" + std::to_string(felica_gen) +
                           "\n");
        EXPECT_EQ(S_OK, cardgate.init());
        log_lines();

        HRESULT result = requested_scan();
        std::optional<CardgateHost::AimeId> aime_id = cardgate.aime_id();
        std::optional<uint64_t> felica_id = cardgate.felica_id();
        std::vector<std::string> observed = log_lines();

        // The Aime stage, then, with aimeGen off and no Aime ID, the FeliCa stage.
        std::vector<std::string> lines;
        Stage aime_stage = expect_stage(aime, aime_gen, lines);
        Stage felica_stage = aime_stage == Stage::passed ? expect_stage(felica, felica_gen, lines) : Stage::passed;
        if (aime_stage == Stage::generated) lines.push_back(LINE_GENERATED_AIME);
        if (felica_stage == Stage::generated) lines.push_back(LINE_GENERATED_FELICA);

        EXPECT_EQ(S_OK, result) << "the folder is writable: E_FAIL has no cause";
        EXPECT_EQ(lines, observed);

        std::string aime_after = dir.read_file(aime.path);
        std::string felica_after = dir.read_file(felica.path);
        std::string outcome = "nothing ready";
        if (aime_stage == Stage::read) {
            outcome = "Aime ID read";
            EXPECT_EQ(hex_of_id(aime.sample.expected.value), aime_id ? hex_of_id(*aime_id) : "no ID");
        } else if (aime_stage == Stage::generated) {
            outcome = "Aime ID generated";
            EXPECT_TRUE(std::regex_match(aime_after, std::regex("[0-24-9][0-9]{19}\r\n"))) << aime_after;
            EXPECT_EQ(hex_of_file(aime_after), aime_id ? hex_of_id(*aime_id) : "no ID") << "not the ID stored";
        } else {
            if (aime_stage == Stage::kept) outcome = "Aime file kept";
            EXPECT_EQ(std::nullopt, aime_id);
        }
        if (felica_stage == Stage::read) {
            outcome = "FeliCa IDm read";
            EXPECT_EQ(hex_of_id(felica.sample.expected.value),
                      felica_id ? hex_of_id(bytes_of_idm(*felica_id)) : "no ID");
        } else if (felica_stage == Stage::generated) {
            outcome = "FeliCa IDm generated";
            EXPECT_TRUE(std::regex_match(felica_after, std::regex("0[0-9A-F]{15}\r\n"))) << felica_after;
            EXPECT_EQ(hex_of_file(felica_after), felica_id ? hex_of_id(bytes_of_idm(*felica_id)) : "no ID")
                << "not the IDm stored";
        } else {
            if (felica_stage == Stage::kept) outcome = "FeliCa file kept";
            EXPECT_EQ(std::nullopt, felica_id);
        }

        // A file changes only when a new ID replaced it, and then its old
        // contents are in the backup, unless it was empty.
        for (const auto &[file, stage, after] :
             {std::tuple{&aime, aime_stage, &aime_after}, std::tuple{&felica, felica_stage, &felica_after}}) {
            bool replaced = stage == Stage::generated;
            bool backed_up = replaced && file->present && file->sample.expected.kind == Expected::malformed;
            if (!replaced) {
                EXPECT_TRUE(file->sample.content == *after) << file->path << " changed";
            }
            EXPECT_EQ(backed_up, dir.exists(file->path + ".bak")) << file->path;
            if (backed_up) {
                backups++;
                EXPECT_TRUE(file->sample.content == dir.read_file(file->path + ".bak")) << file->path << ".bak differs";
            }
        }

        // A scan that stored nothing gives the same again, with the same lines.
        if (aime_stage != Stage::generated && felica_stage != Stage::generated) {
            EXPECT_EQ(S_OK, requested_scan());
            EXPECT_EQ(aime_id, cardgate.aime_id());
            EXPECT_EQ(felica_id, cardgate.felica_id());
            EXPECT_EQ(observed, log_lines());
        }
        return outcome;
    }

    // Plays one hand-written file alone, with generation off and on.
    void play_written(const WrittenFile &written)
    {
        int backups = 0;
        for (bool generate : {false, true}) {
            SCOPED_TRACE(std::string(written.path) + " generation " + (generate ? "on" : "off") + ": " +
                         written.content.substr(0, 64));
            bool aime = std::string(written.path) == AIME_PATH;
            PlacedFile placed{written.path, true, {written.content, written.expected}};
            PlacedFile absent{aime ? FELICA_PATH : AIME_PATH, false, {}};
            if (aime) play(placed, absent, generate, false, backups);
            if (!aime) play(absent, placed, false, generate, backups);
        }
    }
};

std::string utf16_little(const std::u16string &text)
{
    return encode(text, Encoding::utf16_little);
}

// Hand-written files, one or more of each kind.
const WrittenFile WRITTEN_FILES[] = {
    // valid
    {AIME_PATH, "\t\r\n0 a\n1 B 2 c 3 d 4 e 5 F\r\nGG",
     an_id({0x00, 0x0A, 0x01, 0x0B, 0x02, 0x0C, 0x03, 0x0D, 0x04, 0x0E})},
    {FELICA_PATH, "00112233445566778899aabb\n", an_id({0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77})},
    {FELICA_PATH, utf16_little(u"f e d c b a 9 8 7\r\n") + "\x37", an_id({15, 14, 13, 12, 11, 10, 9, 8})},
    // junk
    {AIME_PATH, std::string("01 02 03\0 04 05 06 07 08 09 0A", 30), failing_at(3, false)},
    {AIME_PATH, utf16_little(u"01 02 \u0130 03 04 05 06 07 08 09"), failing_at(2, false)},
    {AIME_PATH, utf16_little(u"01 02 03\u0120 04 05 06 07 08 09"), failing_at(3, false)},
    {FELICA_PATH, "0102-03 G4 05 06 07 08\n", failing_at(2, false)},
    // ends early
    {AIME_PATH, "", no_bytes()},
    {AIME_PATH, "01 02 03\f", failing_at(3, false)},
    {FELICA_PATH, encode(u"01 2", Encoding::utf16_big) + std::string(1, '\0'), failing_at(2, true)},
    // other spelling
    {AIME_PATH, "01 23 45 67 89;AB CD EF 00 11", spelled_otherwise("';'", 14)},
    {AIME_PATH, "01 23\v45 67 89 AB CD EF 00 11", spelled_otherwise("vertical tab", 5)},
    {FELICA_PATH, "01 23 45 67 0X89 AB CD EF", spelled_otherwise("'0X'", 12)},
    {FELICA_PATH, "0123456789ABCD0xEF\r\n", spelled_otherwise("'0x'", 14)},
    // odd run
    {AIME_PATH, "  0123456789ABCDEF0011223\n", spelled_otherwise("23 digits in a row", 2)},
    {FELICA_PATH,
     "\xEF\xBB\xBF"
     "0123456789ABCDEF0-",
     spelled_otherwise("17 digits in a row", 3)},
    // split by white space, a run of odd length ends in a one-digit byte
    {AIME_PATH, "\t\r\n0a\n1 B2 c 3d4e5F 60 7 8 9\r\nGG",
     an_id({0x0A, 0x01, 0xB2, 0x0C, 0x3D, 0x4E, 0x5F, 0x60, 0x07, 0x08})},
    {AIME_PATH, "0123456789abcdef00 1\n", an_id({0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0x00, 0x01})},
    {AIME_PATH, "ABC 1 2 3 4 5 6 7 8\n", an_id({0xAB, 0x0C, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08})},
    {FELICA_PATH, "012 3456789abcdef\n", an_id({0x01, 0x02, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE})},
    // oversized
    {AIME_PATH, std::string("0123456789abcdef0011") + std::string((2 << 20) - 20, '\n'),
     an_id({0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0x00, 0x11})},
    {FELICA_PATH, std::string("0123456789abcdef") + std::string((2 << 20) - 15, ' '), too_large((2 << 20) + 1)},
};

TEST_F(IdFileCorpus, HandWrittenFilesOfEachKindGiveTheirExpectedOutcome)
{
    for (const WrittenFile &written : WRITTEN_FILES)
        play_written(written);
}

// A '0x' before the last byte's digits: the '0' alone is no byte of the ID,
// which would hand the game another card.
TEST_F(IdFileCorpus, APrefixBeforeTheLastByteIsAnotherSpellingNotAByteOfZero)
{
    const WrittenFile files[] = {
        {AIME_PATH, "01 23 45 67 89 AB CD EF 00 0x11\r\n", spelled_otherwise("'0x'", 27)},
        {FELICA_PATH, "01 23 45 67 89 AB CD 0XEF\r\n", spelled_otherwise("'0X'", 21)},
    };
    for (const WrittenFile &written : files)
        play_written(written);
}

TEST_F(IdFileCorpus, HostileFilesEndInTheirExpectedOutcomeAndNoFileIsLostWithoutItsBackup)
{
    Campaign campaign("ID file corpus", 4 * int(Kind::count));
    std::map<std::string, int> outcomes;
    std::map<std::string, int> tried;
    int backups = 0;

    while (campaign.next_round()) {
        CorpusMaker maker(campaign.round_seed());
        Kind aime_kind = Kind((campaign.rounds() - 1) % int(Kind::count));
        Kind felica_kind = Kind(maker.below(int(Kind::count)));
        bool aime_gen = maker.below(2), felica_gen = maker.below(2);

        PlacedFile aime{AIME_PATH, maker.below(4) != 0, {}};
        PlacedFile felica{FELICA_PATH, maker.below(4) != 0, {}};
        if (aime.present) aime.sample = maker.make(aime_kind, 10);
        if (felica.present) felica.sample = maker.make(felica_kind, 8);

        std::string trace = "round " + std::to_string(campaign.rounds()) + " seed " +
                            std::to_string(campaign.round_seed()) + ": aime " +
                            (aime.present ? kind_name(aime_kind) : "absent") + ", felica " +
                            (felica.present ? kind_name(felica_kind) : "absent") + ", aimeGen " +
                            std::to_string(aime_gen) + ", felicaGen " + std::to_string(felica_gen);
        SCOPED_TRACE(trace);
        if (aime.present) tried[kind_name(aime_kind)]++;
        if (felica.present) tried[kind_name(felica_kind)]++;

        outcomes[play(aime, felica, aime_gen, felica_gen, backups)]++;
        if (HasFailure()) break;
    }

    std::ostringstream findings;
    int files = 0;
    for (const auto &[kind, count] : tried)
        files += count;
    findings << files << " files judged (";
    const char *comma = "";
    for (const auto &[kind, count] : tried)
        findings << comma << kind << " " << count, comma = ", ";
    findings << ")";
    for (const auto &[outcome, count] : outcomes)
        findings << ", " << outcome << " " << count;
    findings << ", backups kept " << backups;
    campaign.report(findings.str());
}

}  // namespace
