// What the console offers a phone: the LAN addresses first, a QR code only
// of an address a phone can reach, and otherwise the cause in words, for
// the console and for the pairing page alike.
#include <gtest/gtest.h>

#include <string>

#include "phone_offer.h"

namespace {

const std::string CODE = "abcdefghijkmnpqr";

std::string joined(const PhoneOffer &offer)
{
    std::string text;
    for (const std::string &line : offer.lines)
        text += line + "\n";
    return text;
}

TEST(PhoneOffer, AQrCodeOnlyOfAnAddressAPhoneCanReach)
{
    struct Case {
        const char *name;
        std::string bind;
        LocalAddresses found;
        std::string qr_target;     // empty: no QR line
        std::string pairing_host;  // where this PC's browser opens the pairing page
        std::string cause;         // the console's words when there is no QR code
        std::string page_reason;   // why= on the pairing page
    } const cases[] = {
        {"two interfaces",
         "0.0.0.0",
         {{"192.168.1.20", "10.0.0.5"}, 0},
         "http://192.168.1.20:8732/?code=" + CODE,
         "localhost",
         "",
         ""},
        {"bound to a LAN address",
         "192.168.1.20",
         {},
         "http://192.168.1.20:8732/?code=" + CODE,
         "192.168.1.20",
         "",
         ""},
        {"no interface up",
         "0.0.0.0",
         {},
         "",
         "localhost",
         "this PC has no network connection with an IPv4 address",
         "network"},
        {"interfaces not listed",
         "0.0.0.0",
         {{}, 1234},
         "",
         "localhost",
         "the panel could not list this PC's network connections (Windows error 1234)",
         "listing"},
        {"bound to this PC",
         "127.0.0.1",
         {{"192.168.1.20"}, 0},
         "",
         "127.0.0.1",
         "--bind 127.0.0.1 keeps the panel to this PC",
         "bind"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PhoneOffer offer = phone_offer(c.bind, 8732, CODE, c.found, "the code is new for each run", false);
        std::string text = joined(offer);
        std::string pairing = "http://" + c.pairing_host + ":8732/pair?code=" + CODE + "&url=";
        EXPECT_EQ(0u, offer.pairing_url.rfind(pairing, 0)) << offer.pairing_url;
        EXPECT_NE(std::string::npos, text.find("\n  " + offer.pairing_url + "\n")) << text;
        if (!c.qr_target.empty()) {
            EXPECT_NE(std::string::npos, text.find("QR code of " + c.qr_target + " for a phone's camera: open\n"))
                << text;
            EXPECT_EQ(pairing + url_encoded(c.qr_target), offer.pairing_url);
            EXPECT_EQ(std::string::npos, text.find("No address")) << text;
        } else {
            EXPECT_EQ(std::string::npos, text.find("QR code of")) << text;
            EXPECT_NE(std::string::npos, text.find("No address a phone can reach, so no QR code: " + c.cause)) << text;
            EXPECT_NE(std::string::npos, offer.pairing_url.find("&why=" + c.page_reason + "&lan=0"))
                << offer.pairing_url;
        }
        for (const std::string &address : c.found.addresses) {
            bool offered = text.find("  http://" + address + ":8732/?code=" + CODE + "\n") != std::string::npos;
            EXPECT_EQ(c.bind == "0.0.0.0", offered) << address << "\n" << text;
        }
    }
}

TEST(PhoneOffer, ThisPcsOwnAddressIsMarkedAndTheKeptCodeTold)
{
    PhoneOffer all = phone_offer("0.0.0.0", 8732, CODE, {{"192.168.1.20"}, 0}, "kept", true);
    std::string text = joined(all);
    EXPECT_NE(std::string::npos, text.find("  http://localhost:8732/?code=" + CODE + "   (this PC only)\n")) << text;
    EXPECT_LT(text.find("192.168.1.20"), text.find("localhost")) << "the LAN address comes first";
    EXPECT_EQ("&kept=1", all.pairing_url.substr(all.pairing_url.size() - 7));

    PhoneOffer lan = phone_offer("192.168.1.20", 8732, CODE, {}, "new", false);
    EXPECT_EQ(std::string::npos, joined(lan).find("this PC only")) << joined(lan);
    EXPECT_EQ(std::string::npos, lan.pairing_url.find("kept"));
}

TEST(PhoneOffer, UrlEncodingKeepsOnlyTheUnreservedCharacters)
{
    EXPECT_EQ("http%3A%2F%2F10.0.0.5%3A80%2F%3Fcode%3Dab-c_d~", url_encoded("http://10.0.0.5:80/?code=ab-c_d~"));
    EXPECT_EQ("%26%20%25%C3%A9", url_encoded("& %\xC3\xA9"));
}

}  // namespace
