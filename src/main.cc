// cfgrenum: renumbers the configuration declarations of config_data.c in the
// current directory. Takes no arguments; prints nothing on success.
#include "failure/failure_report.h"
#include "rewriter/rewrite_pass.h"

int main() {
  cfgrenum::PrepareFailureReporting();
  cfgrenum::RunReportingFailures([] { cfgrenum::RewritePass(); });
  return 0;
}
