// The three views of a decoded record file: a listing for people, JSON for
// scripts, and the differences between two files.
#pragma once

#include <cstdint>
#include <string>

#include "../core/json_writer.h"
#include "decode.h"
#include "tolerance.h"

namespace tov::dump {

/// The shortest decimal form that reads back as the same float ("0.34906584",
/// "1e+20", "-0").
std::string format_real(float value);

/// Distance of two floats in units in the last place (0 for 0.0 and -0.0).
std::uint64_t ulp_distance(float a, float b);

/// Every record by number and name, a column per gear.
std::string render_text(const DecodedFile& file);

/// The same content as one JSON object:
///   {"file": ..., "gears": N, "records": [{"record": 6, "title": ...,
///    "written": true, "fields": {"PRESSANG": 0.34906584, "S6B": [0, 0, 0], ...},
///    "degrees": {"PRESSANG": 20.000000500895632}}, ...]}
std::string render_json(const DecodedFile& file);

/// The same object as calls to `json`, for programs that build the values
/// themselves.
void write_json(const DecodedFile& file, JsonOutput& json);

/// For each record, the names and indices under which the check names the
/// values of its fields (tov::name_element), keyed as in the object of
/// write_json, a list for every field:
///   [{"record": 9, "fields": {"S9A": [{"name": "S9A", "index": [1]}, ...],
///    "S9PAIR(I+1,I)": [{"name": "S9PAIR", "index": [2, 1]}, ...]}}, ...]
void write_value_names(const DecodedFile& file, JsonOutput& json);

/// The differences of two files, one line each, a real with its distance in
/// ulps, its difference and its relative difference; empty when they hold
/// the same values bit for bit, or, with a tolerance given, when every
/// number agrees within it.
std::string render_diff(const DecodedFile& a, const DecodedFile& b,
                        const Tolerance& tolerance = {});

}  // namespace tov::dump
