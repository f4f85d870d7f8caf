#pragma once

#include <functional>
#include <string>
#include <vector>

namespace thermavik::core {

// What the desktop gives the monitor beside its controls.
class Desktop {
public:
    virtual ~Desktop() = default;
    // The modal box: returns when the user closes it. Timer ticks may run meanwhile. `reason`,
    // when not empty, is shown under the message as its detail: the line standard error got.
    virtual void MessageBox(const std::string& message, const std::string& title,
                            const std::string& reason) = 0;
    virtual void Beep() = 0;
    virtual void OpenUrl(const std::string& address) = 0;
};

// Records every box, beep and address instead of showing them.
class RecordingDesktop : public Desktop {
public:
    struct Box {
        std::string message;
        std::string title;
        std::string reason;
    };
    std::vector<Box> boxes;
    int beeps = 0;
    std::vector<std::string> urls;
    std::function<void()> whileBoxOpen; // runs while a box is "open", as a user's wait would

    void MessageBox(const std::string& message, const std::string& title,
                    const std::string& reason) override {
        boxes.push_back({message, title, reason});
        if (whileBoxOpen) {
            whileBoxOpen();
        }
    }
    void Beep() override { ++beeps; }
    void OpenUrl(const std::string& address) override { urls.push_back(address); }
};

} // namespace thermavik::core
