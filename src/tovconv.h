// The public interface of the converter library, for programs that convert
// in process: #include <tovconv/tovconv.h> and link tovconv::core.
#pragma once

#include "check/check.h"               // check, check_json, format_diagnostics
#include "core/failure.h"              // Error, error_table, Failure, format_report
#include "driver/run.h"                // RunResult, convert_in_memory
#include "model_text/canonical_sqn.h"  // TOV.SQN from a record file, templates
#include "output/record_layout.h"      // kRecordSize, record layouts as fields
#include "sections/records.h"          // what each section and record holds
