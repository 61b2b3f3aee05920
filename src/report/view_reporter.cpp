/*
 * Forwards each event to RunUi::apply and discards what it returns.
 */
#include "report/view_reporter.hpp"

#include <utility>

namespace vexmoor::report {

void ViewReporter::on_event(runner::RunEvent event) { static_cast<void>(view_.apply(std::move(event))); }

}  // namespace vexmoor::report
