#pragma once

// The forms keep their generated layout class as a member that their components point into.

#include <memory>

// The layout `Layout` built on `form`, for the form to keep: made before the components that
// point into it.
template <class Layout, class Form>
std::unique_ptr<Layout> BuildLayout(Form* form) {
    auto layout = std::make_unique<Layout>();
    layout->setupUi(form);
    return layout;
}
