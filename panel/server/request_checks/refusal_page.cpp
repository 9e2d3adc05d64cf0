#include "refusal_page.h"

std::string html_escaped(std::string_view text)
{
    std::string escaped;
    for (char c : text) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        case '\'':
            escaped += "&#39;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

RefusalWords refusal_words(Refusal refusal, std::string_view host, bool code_kept)
{
    switch (refusal) {
    case Refusal::foreign_host:
        return {"This panel answers only at its own address",
                "The address asked for \"" + std::string(host) + "\", which is not the address the panel listens on.",
                "Open the address the panel printed in its console, with its numbers, or scan its QR code."};
    case Refusal::wrong_code:
        if (code_kept) {
            return {"Wrong or missing pairing code",
                    "The address has no pairing code, or not the one this panel keeps. The panel keeps its code "
                    "across restarts, until its owner draws a new one (--new-code, or the N key in its console).",
                    "Open the address the panel printed in its console, code included, or scan its QR code again."};
        }
        return {"Wrong or missing pairing code",
                "The address has no pairing code, or not this panel's. The panel draws a new code each time it "
                "starts, so an address from an earlier run no longer works.",
                "Open the address the panel printed this time, code included, or scan its QR code again."};
    case Refusal::foreign_origin:
        return {"Refused: asked for by another site",
                "The request came from a page that was not loaded from this panel.",
                "Type the panel's address into the browser's address bar, or scan its QR code."};
    case Refusal::no_such_socket:
        return {"No such socket", "The panel takes controllers only at /ws.",
                "Open the panel's page, not this address."};
    case Refusal::stopping:
        return {"The panel is stopping", "It takes no new controller while it stops.",
                "Start the panel again, then reload this page."};
    case Refusal::none:
        break;
    }
    return {"Refused", "", ""};
}

std::string refusal_page(const RefusalWords &words)
{
    // The controller page's dark theme, readable on a phone.
    return "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
           "<title>kestrova-panel: " +
           html_escaped(words.title) +
           "</title><style>"
           "body{margin:0;min-height:100vh;display:flex;align-items:center;justify-content:center;"
           "background:#111;color:#eee;font:16px/1.5 system-ui,sans-serif}"
           "main{max-width:32em;margin:1em;padding:1.5em;border-radius:12px;background:#1e1e24;"
           "border-left:6px solid #e05a47}"
           "h1{font-size:1.3em;margin:0 0 .6em}p{margin:.5em 0}.do{color:#9fd3ff}"
           "</style></head><body><main><h1>" +
           html_escaped(words.title) + "</h1><p class=\"why\">" + html_escaped(words.why) + "</p><p class=\"do\">" +
           html_escaped(words.what_to_do) + "</p></main></body></html>\n";
}
