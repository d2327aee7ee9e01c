#pragma once
// Carries out the list's context menu items "Find this text" (in the find bar) and
// "Highlight this module" (a new highlight rule of the view).
#include "traceview/gui/find_bar.h"
#include "traceview/korvix_view.h"
#include "traceview/row_marking.h"

namespace traceview {

class RowMarker final : public RowMarking {
  public:
    RowMarker(FindBar& findBar, CKorvixView& view) : findBar_(findBar), view_(view) {}

    void FindText(std::string_view text) override { findBar_.FindText(text); }
    // When no rule can be added any more, an own row says so.
    void HighlightModule(std::string_view module) override;

  private:
    FindBar& findBar_;
    CKorvixView& view_;
};

}  // namespace traceview
