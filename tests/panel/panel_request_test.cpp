// Who the panel serves: the pairing code's comparison and shape, the host a
// request names and the origin of the page that makes it.
#include <gtest/gtest.h>

#include <set>

#include "pairing_code.h"
#include "request_checks.h"

namespace {

TEST(PairingCode, EightyRandomBitsNewEachTime)
{
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        std::string code = new_pairing_code();
        ASSERT_EQ(16u, code.size());  // 16 characters of 5 bits
        EXPECT_EQ(std::string::npos, code.find_first_not_of("abcdefghijkmnpqrstuvwxyz23456789")) << code;
        seen.insert(code);
    }
    EXPECT_EQ(100u, seen.size());
}

TEST(PairingCode, OnlyTheExactCodeMatches)
{
    const std::string code = "abcdefghijkmnpqr";
    EXPECT_TRUE(codes_match(code, code));
    for (std::string given : std::initializer_list<std::string>{"", "abcdefghijkmnpq", "abcdefghijkmnpqrs", "Abcdefghijkmnpqr", "abcdefghijkmnpqs",
                              std::string("abcdefghijkmnpq\0", 16)}) {
        EXPECT_FALSE(codes_match(code, given)) << given;
    }
}

TEST(RequestChecks, QueryAndPath)
{
    EXPECT_EQ("/ws", target_path("/ws?code=abc"));
    EXPECT_EQ("/", target_path("/"));
    EXPECT_EQ("abc", query_value("/ws?code=abc", "code").value());
    EXPECT_EQ("abc", query_value("/pair?url=x&code=abc", "code").value());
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
    EXPECT_FALSE(origin_matches("null", "192.168.1.20:8732"));
    EXPECT_FALSE(origin_matches("http://192.168.1.20:8732.evil.example", "192.168.1.20:8732"));
}

}  // namespace
