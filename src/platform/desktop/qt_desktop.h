#pragma once

#include "core/desktop.h"
#include "platform/desktop/theme_bell.h"

class QWidget;

namespace thermavik::platform {

// The desktop's services: the modal box, the bell and the default browser.
class QtDesktop : public core::Desktop {
public:
    explicit QtDesktop(QWidget* owner = nullptr, int dismissBoxesAfterMs = 0);
    QtDesktop(const QtDesktop&) = delete;
    QtDesktop& operator=(const QtDesktop&) = delete;

    void setOwner(QWidget* owner) { owner_ = owner; }
    void MessageBox(const std::string& message, const std::string& title,
                    const std::string& reason) override;
    void Beep() override;
    void OpenUrl(const std::string& address) override;

private:
    QWidget* owner_;
    int dismissAfterMs_;
    ThemeBell bell_;
};

} // namespace thermavik::platform
