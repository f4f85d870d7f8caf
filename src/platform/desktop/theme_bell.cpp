#include "platform/desktop/theme_bell.h"

#include <string>

#ifdef THERMAVIK_HAVE_CANBERRA
#include <canberra.h>
#endif
#ifdef THERMAVIK_HAVE_ALSA
#include <alsa/error.h>
#include <cstdarg> // alsa/error.h uses va_list without including it
#endif

namespace thermavik::platform {

namespace {

#ifdef THERMAVIK_HAVE_ALSA
// ALSA writes each error of its own on standard error, several lines for one failed open of
// the default device, and from the sound library's playing threads too. The bell reports
// its failures itself, once.
void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}
#endif

#ifdef THERMAVIK_HAVE_CANBERRA
std::string Unplayable(const char* reason, const char* instead) {
    return std::string("the sound theme's bell cannot be played (") + reason +
           "); the desktop's bell is used " + instead;
}
#endif

} // namespace

ThemeBell::~ThemeBell() {
#ifdef THERMAVIK_HAVE_CANBERRA
    if (context_ != nullptr) {
        ca_context_destroy(static_cast<ca_context*>(context_));
    }
#endif
}

bool ThemeBell::start() {
#ifdef THERMAVIK_HAVE_ALSA
    snd_lib_error_set_handler(IgnoreAlsaError);
#endif
#ifdef THERMAVIK_HAVE_CANBERRA
    ca_context* context = nullptr;
    if (const int result = ca_context_create(&context); result != CA_SUCCESS) {
        core::Report(Unplayable(ca_strerror(result), "instead"));
        return false;
    }
    ca_context_change_props(context, CA_PROP_APPLICATION_NAME, "Thermavik", nullptr);
    context_ = context;
    return true;
#else
    return false;
#endif
}

bool ThemeBell::ring() {
#ifdef THERMAVIK_HAVE_CANBERRA
    if (trial_ == Trial::Untried && !start()) {
        trial_ = Trial::Unavailable;
    }
    if (trial_ == Trial::Unavailable) {
        return false;
    }
    const int result =
        ca_context_play(static_cast<ca_context*>(context_), 0, CA_PROP_EVENT_ID, "bell",
                        CA_PROP_EVENT_DESCRIPTION, "temperature alarm", nullptr);
    if (result == CA_SUCCESS) {
        trial_ = Trial::Plays;
        failures_.succeeded("the sound theme's bell plays again");
        return true;
    }
    if (trial_ == Trial::Untried) {
        // No device, no theme or no backend: the same answer at every later beep.
        trial_ = Trial::Unavailable;
        core::Report(Unplayable(ca_strerror(result), "instead"));
        return false;
    }
    failures_.failed(Unplayable(ca_strerror(result), "meanwhile"));
    return false;
#else
    return false;
#endif
}

} // namespace thermavik::platform
