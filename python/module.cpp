// tovconv for Python: the converter, the check and the record-file views of
// the library, in process. Every call copies its input, releases the GIL for
// the library's work and builds Python objects only afterwards, so threads
// convert in parallel. The package's __init__.py defines tovconv.Error, which
// every refusal of the library is raised as, and builds read()'s Model from
// tovdump's JSON.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <tovconv/tovconv.h>
#include <string>
#include <string_view>
#include <vector>

namespace py = pybind11;

namespace {

constexpr std::string_view kModelFileName = "TOV.SQN";
constexpr std::string_view kRecordFileName = "TOV.INT";  // a file's name in messages

// A refusal of the library, raised in Python as tovconv.Error(code, message).
struct Refusal {
  std::string code;
  std::string message;
};

// TOV.SQN or TOV.INT bytes from Python: a str is taken as its UTF-8, anything
// else must be bytes-like (bytes, bytearray, memoryview). The bytes of a str
// or bytes object are used where they are, since neither can change while
// the library reads them without the GIL (the caller holds a reference);
// those of a mutable buffer are copied.
class InputBytes {
 public:
  InputBytes(const py::handle& data, const char* what) {
    if (PyUnicode_Check(data.ptr())) {
      Py_ssize_t size = 0;
      const char* utf8 = PyUnicode_AsUTF8AndSize(data.ptr(), &size);
      if (utf8 == nullptr) throw py::error_already_set();
      view_ = {utf8, static_cast<std::size_t>(size)};
    } else if (PyBytes_Check(data.ptr())) {
      view_ = {PyBytes_AS_STRING(data.ptr()),
               static_cast<std::size_t>(PyBytes_GET_SIZE(data.ptr()))};
    } else if (PyObject_CheckBuffer(data.ptr())) {
      const py::buffer_info info = py::reinterpret_borrow<py::buffer>(data).request();
      if (info.ndim != 1 || info.itemsize != 1 || info.strides[0] != 1)
        throw py::type_error(std::string(what) + " must be a contiguous buffer of bytes");
      copy_.assign(static_cast<const char*>(info.ptr), static_cast<std::size_t>(info.size));
      view_ = copy_;
    } else {
      throw py::type_error(std::string(what) +
                           " must be bytes, bytearray, memoryview or str, not " +
                           std::string(py::str(data.get_type().attr("__name__"))));
    }
  }
  std::string_view view() const { return view_; }

 private:
  std::string copy_;
  std::string_view view_;
};

// Text of the library's outputs that is one character per byte: a TOV.INT
// text field, a report. Latin-1 keeps every byte, as the JSON outputs do.
py::str byte_text(std::string_view bytes) {
  PyObject* text =
      PyUnicode_DecodeLatin1(bytes.data(), static_cast<Py_ssize_t>(bytes.size()), nullptr);
  if (text == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(text);
}

// ---- convert -----------------------------------------------------------------

struct Conversion {
  int exit_status = 0;
  py::str report;
  py::bytes records;
};

Conversion convert(const py::handle& text) {
  const InputBytes input(text, "text");
  std::string records;
  tov::RunResult run;
  {
    py::gil_scoped_release released;
    run = tov::convert_in_memory(input.view(), records);
  }
  return {run.exit_status, byte_text(run.report), py::bytes(records)};
}

// ---- check -------------------------------------------------------------------

// Python values from the calls of a JSON output: what json.loads would make
// of the text, without the text. Strings are Latin-1, one character per byte,
// as the text's \u00NN escapes read back; a real is the number of its
// shortest text, as json.loads reads that.
class PythonValues final : public tov::JsonOutput {
 public:
  py::object result() const { return result_; }

  PythonValues& begin_object() override { return open(py::dict()); }
  PythonValues& end_object() override { return close(); }
  PythonValues& begin_array() override { return open(py::list()); }
  PythonValues& end_array() override { return close(); }
  PythonValues& key(std::string_view name) override {
    // An output has few names: each is made once and keeps its hash.
    KeySlot& slot =
        keys_[name.empty() ? 0
                           : (name.size() * 31 + static_cast<unsigned char>(name[0]) * 7 +
                              static_cast<unsigned char>(name.back())) %
                                 keys_.size()];
    if (slot.text != name || !slot.made) {
      slot.text = name;
      slot.made = py::str(name.data(), name.size());
    }
    key_ = slot.made;
    return *this;
  }
  PythonValues& string(std::string_view text) override { return add(byte_text(text)); }
  PythonValues& text(std::string_view text) override {
    // Well-formed characters as themselves, any other byte as Latin-1.
    std::string utf8;
    for (std::size_t i = 0; i < text.size();) {
      const std::size_t length = tov::utf8_character_length(text, i);
      if (length > 0) {
        utf8.append(text.substr(i, length));
        i += length;
        continue;
      }
      const auto byte = static_cast<unsigned char>(text[i++]);
      if (byte < 0x80) {
        utf8 += static_cast<char>(byte);
      } else {
        utf8 += static_cast<char>(0xC0 | (byte >> 6));
        utf8 += static_cast<char>(0x80 | (byte & 0x3F));
      }
    }
    return add(py::str(utf8));
  }
  PythonValues& integer(std::int64_t value) override { return add(py::int_(value)); }
  PythonValues& real(float value) override {
    return std::isfinite(value) ? number(tov::shortest_float(value)) : add(py::none());
  }
  PythonValues& real(double value) override {
    return std::isfinite(value) ? number(tov::shortest_double(value)) : add(py::none());
  }
  PythonValues& boolean(bool value) override { return add(py::bool_(value)); }
  PythonValues& null() override { return add(py::none()); }
  PythonValues& line_break(int) override { return *this; }

 private:
  PythonValues& number(const std::string& text) {
    // Python's own reading of the text, whatever the C locale.
    const double value = PyOS_string_to_double(text.c_str(), nullptr, nullptr);
    if (value == -1.0 && PyErr_Occurred()) throw py::error_already_set();
    return add(py::float_(value));
  }
  PythonValues& add(py::object value) {
    if (open_.empty()) {
      result_ = std::move(value);
      return *this;
    }
    PyObject* container = open_.back().ptr();
    const int failed = PyDict_CheckExact(container)
                           ? PyDict_SetItem(container, key_.ptr(), value.ptr())
                           : PyList_Append(container, value.ptr());
    if (failed != 0) throw py::error_already_set();
    return *this;
  }
  PythonValues& open(py::object container) {
    add(container);
    open_.push_back(std::move(container));
    return *this;
  }
  PythonValues& close() {
    open_.pop_back();
    return *this;
  }

  py::object result_ = py::none();
  std::vector<py::object> open_;
  py::str key_;
  struct KeySlot {
    std::string text;
    py::object made;
  };
  std::array<KeySlot, 97> keys_;
};

py::object check(const py::handle& text) {
  const InputBytes input(text, "text");
  tov::CheckResult result;
  {
    py::gil_scoped_release released;
    result = tov::check(input.view());
  }
  PythonValues values;
  tov::write_check_json(result, kModelFileName, values);
  return values.result();
}

// tovdump's message for a file it refuses, without the program's name.
[[noreturn]] void refuse_record_file(std::string message) {
  const std::string program = std::string(tov::dump::kProgramName) + ": ";
  if (message.starts_with(program)) message.erase(0, program.size());
  while (!message.empty() && message.back() == '\n')
    message.pop_back();
  throw Refusal{"not-a-record-file", message};
}

// ---- read ------------------------------------------------------------------

// tovdump --json of the bytes: the package builds its Model from this text,
// so read() shows what tovdump shows.
std::string dump_json(const std::string& name, const py::handle& data) {
  const InputBytes bytes(data, "data");
  tov::dump::Outcome outcome;
  {
    py::gil_scoped_release released;
    outcome = tov::dump::dump_bytes(name, bytes.view(), tov::dump::View::Json);
  }
  if (outcome.exit_status != 0) refuse_record_file(outcome.err);
  return outcome.out;
}

// ---- sqn, template -------------------------------------------------------------

py::bytes sqn(const py::handle& data) {
  const InputBytes bytes(data, "data");
  tov::dump::Outcome outcome;
  {
    py::gil_scoped_release released;
    outcome = tov::dump::sqn_bytes(std::string(kRecordFileName), bytes.view());
  }
  if (outcome.exit_status != 0) refuse_record_file(outcome.err);
  return py::bytes(outcome.out);
}

std::string template_text(int gears) {
  if (gears < 1 || gears > tov::kCapacity) {
    throw Refusal{"gear-count", "a template has 1 to " + std::to_string(tov::kCapacity) +
                                    " gears, not " + std::to_string(gears)};
  }
  py::gil_scoped_release released;
  return tov::template_sqn(gears);
}

std::string conversion_repr(const Conversion& c) {
  return "<tovconv.Conversion exit_status=" + std::to_string(c.exit_status) +
         ", records=" + std::to_string(PyBytes_Size(c.records.ptr())) + " bytes>";
}

}  // namespace

PYBIND11_MODULE(_tovconv, m) {
  m.doc() = "The tovconv library in process (the public face of the package is tovconv).";

  py::register_exception_translator([](std::exception_ptr raised) {
    try {
      if (raised) std::rethrow_exception(raised);
    } catch (const Refusal& refusal) {
      const py::object error_class = py::module_::import("tovconv").attr("Error");
      PyObject* message = PyUnicode_DecodeUTF8(
          refusal.message.data(), static_cast<Py_ssize_t>(refusal.message.size()), "replace");
      if (message == nullptr) return;  // the decoding error stands
      const py::object error = error_class(refusal.code, py::reinterpret_steal<py::str>(message));
      PyErr_SetObject(error_class.ptr(), error.ptr());
    }
  });

  py::class_<Conversion>(m, "Conversion",
                         "What tovconv leaves behind for one TOV.SQN text: its exit status, its "
                         "report and the bytes of TOV.INT.")
      .def_readonly("exit_status", &Conversion::exit_status,
                    "0 after a complete run, 1 after a failure, 129, 131 or 132 after a "
                    "floating-point failure of the computation.")
      .def_readonly("report", &Conversion::report,
                    "The failure report tovconv prints on standard error; empty after success.")
      .def_readonly("records", &Conversion::records,
                    "The bytes of TOV.INT: every whole record written, also after a failure.")
      .def("__repr__", &conversion_repr);

  m.def("convert", &convert, py::arg("text"),
        "Converts the text of a TOV.SQN (bytes, or str taken as UTF-8) as tovconv does, without "
        "touching a file.");
  m.def("check", &check, py::arg("text"),
        "Checks the text of a TOV.SQN; returns the dict that tovconv --check --json prints.");
  m.def("dump_json", &dump_json, py::arg("name"), py::arg("data"),
        "tovdump --json of the bytes of a TOV.INT named `name` in messages; raises "
        "tovconv.Error where tovdump refuses them. read() builds its Model from it.");
  m.def("sqn", &sqn, py::arg("data"),
        "The canonical TOV.SQN (bytes) of a complete TOV.INT, as tovdump --sqn writes it.");
  m.def("template", &template_text, py::arg("gears"),
        "The text of tovconv --template N: a commented model of 1 to 6 gears that converts.");
}
