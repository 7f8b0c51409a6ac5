/*
 * The same input goes to each of the three clean-up functions; none is given what another
 * returned.
 */
#include "FuzzInput.h"
#include "mail/HtmlSanitizer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using velmora::mail::HtmlSanitizer;
    const QString text = velmora::fuzz::textOf(data, size);
    (void)HtmlSanitizer::sanitizeForWebView(text);
    (void)HtmlSanitizer::validateAndFix(text);
    (void)HtmlSanitizer::cleanCSS(text);
    return 0;
}
