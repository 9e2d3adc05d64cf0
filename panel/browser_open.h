// Opening a web address in this PC's default browser.
#pragma once

#include <string>

// Empty when the browser was started; otherwise why not, in words.
std::string open_in_browser(const std::string &url);
