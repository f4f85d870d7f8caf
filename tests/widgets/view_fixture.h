#pragma once

#include "support/monitor_fixture.h"
#include "support/qt_app.h"
#include "widgets/qt_view.h"
#include "widgets/qt_widgets.h"

#include <memory>
#include <string>

namespace thermavik::testing {

// The whole monitor on the in-memory port with its window shown, offscreen.
class ViewFixture : public MonitorFixture {
protected:
    void SetUp() override {
        QtApp();
        widgets::RegisterFontSubstitutes();
        view = std::make_unique<widgets::MainView>(window);
        app.afterEvent = [this] { view->sync(); };
        view->show();
    }
    QWidget* widget(const std::string& name) const {
        return view->findChild<QWidget*>(QString::fromStdString(name));
    }

    std::unique_ptr<widgets::MainView> view;
};

} // namespace thermavik::testing
