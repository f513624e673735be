// The public interface of the converter library, the one face of every
// program built on it: #include <tovconv/tovconv.h> and link tovconv::core.
#pragma once

#include "check/check.h"                  // check, check_json, format_diagnostics
#include "check/fixes.h"                  // apply_fixes, fix_text, unified_diff
#include "check/sarif.h"                  // check_sarif
#include "core/escape.h"                  // escaped, quoted: outside text as each output shows it
#include "core/failure.h"                 // Error, error_table, Failure, format_report
#include "core/float_text.h"              // shortest_float, shortest_double
#include "core/json_writer.h"             // JsonOutput: JSON as calls, JsonWriter: as text
#include "core/process.h"                 // prepare_process, report_out_of_memory
#include "core/standard_output.h"         // write_standard_output
#include "dump/cli.h"                     // tovdump in memory: run_tovdump, dump_bytes, emit
#include "dump/sqn.h"                     // tovdump --sqn of record file bytes
#include "gear_geometry/gear_geometry.h"  // involute figures, tooth outlines
#include "lsp/server.h"                   // the language server's message handler
#include "lsp/stdio.h"                    // the language server on standard input and output
#include "model_text/canonical_sqn.h"     // TOV.SQN from a record file, templates
#include "output/record_layout.h"         // kRecordSize, record layouts as fields
#include "sections/in_memory.h"           // RunResult, convert_in_memory
#include "sections/record_decoder.h"      // the one decoder of record files
#include "sections/records.h"             // what each section and record holds
#include "sections/run_plan.h"            // the steps of a run, record roles
