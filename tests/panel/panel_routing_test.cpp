// What the panel answers to a request, from what was found out about it, and
// the refusal page's words: why, and what to do.
#include <gtest/gtest.h>

#include "refusal_page.h"
#include "request_routing.h"

namespace {

// A page request that gets served: the host and the code are right and every other fact keeps its
// default. The table leans on those defaults. The POST row has to clear get_or_head to be turned
// away, and the row for another site's page sets has_origin alone, relying on origin_matches being
// false.
RequestFacts good_page(std::string_view path = "/")
{
    RequestFacts facts;
    facts.path = path;
    facts.host_served = facts.code_matches = true;
    return facts;
}

// Starts from good_page, so the host and the code hold here too. An upgrade also needs an Origin
// that is present and matches: without one it is refused, while a page request without one is
// served.
RequestFacts good_upgrade()
{
    RequestFacts facts = good_page("/ws");
    facts.upgrade = facts.has_origin = facts.origin_matches = true;
    return facts;
}

TEST(RequestRouting, EachRequestGetsItsAnswer)
{
    struct Case {
        const char *what;
        RequestFacts facts;
        Route::Kind kind;
        Refusal refusal;
        bool paired;
    };
    auto with = [](RequestFacts facts, auto change) {
        change(facts);
        return facts;
    };
    const Case cases[] = {
        {"the controller page", good_page(), Route::serve_page, Refusal::none, true},
        {"the pairing page", good_page("/pair"), Route::serve_page, Refusal::none, true},
        {"a typed address sends no Origin", with(good_page(), [](auto &f) { f.has_origin = false; }), Route::serve_page,
         Refusal::none, true},
        {"no code", with(good_page(), [](auto &f) { f.code_matches = false; }), Route::refuse, Refusal::wrong_code,
         false},
        {"a foreign host, code or not", with(good_page(), [](auto &f) { f.host_served = false; }), Route::refuse,
         Refusal::foreign_host, false},
        {"another site's page", with(good_page(), [](auto &f) { f.has_origin = true; }), Route::refuse,
         Refusal::foreign_origin, true},
        {"an unknown path", good_page("/favicon.ico"), Route::not_found, Refusal::none, true},
        {"a POST", with(good_page(), [](auto &f) { f.get_or_head = false; }), Route::wrong_method, Refusal::none, true},
        {"a controller", good_upgrade(), Route::accept_controller, Refusal::none, true},
        {"an upgrade without Origin", with(good_upgrade(), [](auto &f) { f.has_origin = false; }), Route::refuse,
         Refusal::foreign_origin, true},
        {"an upgrade from another site", with(good_upgrade(), [](auto &f) { f.origin_matches = false; }), Route::refuse,
         Refusal::foreign_origin, true},
        {"an upgrade with a wrong code", with(good_upgrade(), [](auto &f) { f.code_matches = false; }), Route::refuse,
         Refusal::wrong_code, false},
        {"an upgrade elsewhere than /ws", with(good_upgrade(), [](auto &f) { f.path = "/"; }), Route::refuse,
         Refusal::no_such_socket, true},
        {"an upgrade while stopping", with(good_upgrade(), [](auto &f) { f.stopping = true; }), Route::refuse,
         Refusal::stopping, true},
    };
    for (const Case &c : cases) {
        Route route = route_request(c.facts);
        EXPECT_EQ(c.kind, route.kind) << c.what;
        EXPECT_EQ(c.refusal, route.refusal) << c.what;
        EXPECT_EQ(c.paired, route.paired) << c.what;
    }
    EXPECT_EQ(Route::pairing, route_request(good_page("/pair")).page);
}

TEST(RefusalPage, WordsFollowWhetherTheCodeIsKept)
{
    RefusalWords kept = refusal_words(Refusal::wrong_code, "", true);
    RefusalWords fresh = refusal_words(Refusal::wrong_code, "", false);
    EXPECT_NE(std::string::npos, kept.why.find("keeps its code across restarts")) << kept.why;
    EXPECT_EQ(std::string::npos, kept.why.find("new code each time")) << kept.why;
    EXPECT_NE(std::string::npos, fresh.why.find("new code each time it starts")) << fresh.why;
    for (Refusal refusal : {Refusal::foreign_host, Refusal::wrong_code, Refusal::foreign_origin,
                            Refusal::no_such_socket, Refusal::stopping}) {
        RefusalWords words = refusal_words(refusal, "x", false);
        EXPECT_FALSE(words.title.empty() || words.why.empty() || words.what_to_do.empty()) << static_cast<int>(refusal);
    }
}

TEST(RefusalPage, TheHostNamedIsShownEscapedAndThePageHasNoScript)
{
    // The host text comes from the request and holds all five characters HTML gives a meaning to:
    // < > " ' and &.
    std::string page = refusal_page(refusal_words(Refusal::foreign_host, "<script>alert(1)</script>\"'&", false));
    // The search leaves out the closing bracket, so a script tag with attributes would be found as
    // well.
    EXPECT_EQ(std::string::npos, page.find("<script")) << page;
    EXPECT_NE(std::string::npos, page.find("&lt;script&gt;alert(1)&lt;/script&gt;&quot;&#39;&amp;")) << page;
    EXPECT_NE(std::string::npos, page.find("<style>"));
    EXPECT_NE(std::string::npos, page.find("name=\"viewport\""));
}

}  // namespace
