// Who the panel serves: the pairing code's comparison and the text of a
// remembered code, the host a request names and the origin of the page that
// makes it. Pure checks, built for Windows and natively under the sanitizers.
#include <gtest/gtest.h>

#include <string>

#include "pairing_code_text.h"
#include "request_checks.h"

namespace {

TEST(PairingCode, OnlyTheExactCodeMatches)
{
    const std::string code = "abcdefghijkmnpqr";
    EXPECT_TRUE(codes_match(code, code));
    // Near misses: nothing, one character short, one too many, a capital, and a different last
    // character. The final one needs its explicit length of 16, since a string built from the
    // literal alone would end at the NUL and repeat the 15-character case.
    for (std::string given :
         std::initializer_list<std::string>{"", "abcdefghijkmnpq", "abcdefghijkmnpqrs", "Abcdefghijkmnpqr",
                                            "abcdefghijkmnpqs", std::string("abcdefghijkmnpq\0", 16)}) {
        EXPECT_FALSE(codes_match(code, given)) << given;
    }
}

TEST(PairingCode, ARememberedFileHoldsTheCodeAndOnlyLineEndsAfterIt)
{
    const std::string code = "abcdefghijkmnpqr";
    const struct {
        std::string text;
        bool holds_code;
    } cases[] = {
        {code, true},
        {code + "\r\n", true},
        {code + " \n\n", true},
        {"", false},
        {"\r\n", false},
        {" " + code, false},   // nothing may stand before the code
        {code + "\t", false},  // only spaces and line ends after it
        {code + "\r\nabcdefghijkmnpqr", false},
        {code.substr(1) + "\n", false},
        {"ABCDEFGHIJKMNPQR\n", false},  // no upper case in the alphabet
        {std::string("abcdefghijkmnpq\0", 16), false},
    };
    for (const auto &c : cases) {
        // The result is a view rather than a string of its own, so the text is passed from the
        // table, which outlives it.
        std::optional<std::string_view> found = code_in_remembered_text(c.text);
        EXPECT_EQ(c.holds_code, found.has_value()) << c.text;
        // Finding a code is not enough: the view must leave out the spaces and line ends that
        // follow it.
        if (found) EXPECT_EQ(code, *found);
    }
}

TEST(RequestChecks, QueryAndPath)
{
    EXPECT_EQ("/ws", target_path("/ws?code=abc"));
    EXPECT_EQ("/", target_path("/"));
    EXPECT_EQ("abc", query_value("/ws?code=abc", "code").value());
    EXPECT_EQ("abc", query_value("/pair?url=x&code=abc", "code").value());
    // A key without "=" is present with an empty value, while a missing key gives no value at all.
    // Names are compared whole, so codex does not pass for code.
    EXPECT_EQ("", query_value("/?code", "code").value());
    EXPECT_FALSE(query_value("/?codex=abc", "code"));
    EXPECT_FALSE(query_value("/", "code"));
}

TEST(RequestChecks, HostMustBeTheAddressServed)
{
    struct Case {
        const char *host;
        const char *local;
        bool loopback;
        bool served;
    } cases[] = {
        {"192.168.1.20:8732", "192.168.1.20", false, true},
        {"192.168.1.20:8733", "192.168.1.20", false, false},
        {"192.168.1.21:8732", "192.168.1.20", false, false},
        {"localhost:8732", "192.168.1.20", false, false},
        {"localhost:8732", "127.0.0.1", true, true},
        {"LocalHost:8732", "127.0.0.1", true, true},
        {"127.0.0.1:8732", "127.0.0.1", true, true},
        {"evil.example:8732", "127.0.0.1", true, false},
        {"", "127.0.0.1", true, false},
        {"127.0.0.1", "127.0.0.1", true, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.served, host_is_served(c.host, c.local, c.loopback, 8732)) << c.host << " on " << c.local;
    }
}

TEST(RequestChecks, OriginMustBeThePanelsOwnPage)
{
    EXPECT_TRUE(origin_matches("http://192.168.1.20:8732", "192.168.1.20:8732"));
    EXPECT_TRUE(origin_matches("http://LOCALHOST:8732", "localhost:8732"));
    EXPECT_FALSE(origin_matches("https://192.168.1.20:8732", "192.168.1.20:8732"));
    EXPECT_FALSE(origin_matches("http://evil.example", "192.168.1.20:8732"));
    EXPECT_FALSE(origin_matches("", "192.168.1.20:8732"));
    // Browsers send the word null for a page whose origin they will not name, such as a sandboxed
    // frame.
    EXPECT_FALSE(origin_matches("null", "192.168.1.20:8732"));
    // This begins with the right origin and then goes on, so comparing only the start would accept
    // it.
    EXPECT_FALSE(origin_matches("http://192.168.1.20:8732.evil.example", "192.168.1.20:8732"));
}

}  // namespace
