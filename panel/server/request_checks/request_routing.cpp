#include "request_routing.h"

Route route_request(const RequestFacts &facts)
{
    Refusal refusal = Refusal::none;
    if (!facts.host_served) {
        refusal = Refusal::foreign_host;
    } else if (!facts.code_matches) {
        refusal = Refusal::wrong_code;
    }
    bool paired = refusal == Refusal::none;
    // Another site's page may neither take control nor load the panel's page.
    if (paired && facts.has_origin && !facts.origin_matches) refusal = Refusal::foreign_origin;
    // An upgrade must name its origin: every browser sends one.
    if (paired && facts.upgrade && !facts.has_origin) refusal = Refusal::foreign_origin;

    if (facts.upgrade) {
        if (facts.path != "/ws") return {Route::refuse, Refusal::no_such_socket, Route::controller, paired};
        if (refusal == Refusal::none && facts.stopping) refusal = Refusal::stopping;
        if (refusal != Refusal::none) return {Route::refuse, refusal, Route::controller, paired};
        return {Route::accept_controller, Refusal::none, Route::controller, true};
    }
    if (!facts.get_or_head) return {Route::wrong_method, Refusal::none, Route::controller, paired};
    Route::Page page;
    if (facts.path == "/") {
        page = Route::controller;
    } else if (facts.path == "/pair") {
        page = Route::pairing;
    } else {
        return {Route::not_found, Refusal::none, Route::controller, paired};
    }
    if (refusal != Refusal::none) return {Route::refuse, refusal, page, paired};
    return {Route::serve_page, Refusal::none, page, true};
}
