// tovconv for Python: the converter, the check and the record-file views of
// the library, in process. Every call takes its input, releases the GIL for
// the library's work and builds Python objects only afterwards, so threads
// convert in parallel. The check's dict and read()'s values are built from
// the calls that write their JSON, so they hold what the programs print. The
// package's __init__.py defines tovconv.Error, which every refusal of the
// library is raised as, and builds read()'s Model.
#include <pybind11/pybind11.h>
#include <structmember.h>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <tovconv/tovconv.h>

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

// Threads converting short texts spend much of their time handing the GIL to
// each other, and each microsecond held widens that: so convert() holds it
// for little more than taking its argument and making its result. Both are
// made with the C API: a call through pybind11 and an instance of a pybind11
// class (kept in its registry of instances and taken out again when freed)
// cost more than all the rest of what a conversion does with the GIL.
struct ConversionObject {
  PyObject_HEAD int exit_status;
  PyObject* report;
  PyObject* records;
};

PyTypeObject* conversion_type = nullptr;

void conversion_dealloc(PyObject* self) {
  auto* conversion = reinterpret_cast<ConversionObject*>(self);
  PyTypeObject* const type = Py_TYPE(self);
  Py_XDECREF(conversion->report);
  Py_XDECREF(conversion->records);
  PyObject_Free(self);
  Py_DECREF(type);  // a heap type is held by its instances
}

PyObject* conversion_repr(PyObject* self) {
  const auto* conversion = reinterpret_cast<const ConversionObject*>(self);
  return PyUnicode_FromFormat("<tovconv.Conversion exit_status=%d, records=%zd bytes>",
                              conversion->exit_status, PyBytes_GET_SIZE(conversion->records));
}

PyMemberDef conversion_members[] = {
    {"exit_status", T_INT, offsetof(ConversionObject, exit_status), READONLY,
     "0 after a complete run, 1 after a failure, 129, 131 or 132 after a floating-point failure "
     "of the computation."},
    {"report", T_OBJECT_EX, offsetof(ConversionObject, report), READONLY,
     "The failure report tovconv prints on standard error; empty after success."},
    {"records", T_OBJECT_EX, offsetof(ConversionObject, records), READONLY,
     "The bytes of TOV.INT: every whole record written, also after a failure."},
    {nullptr, 0, 0, 0, nullptr}};

PyType_Slot conversion_slots[] = {
    {Py_tp_dealloc, reinterpret_cast<void*>(conversion_dealloc)},
    {Py_tp_repr, reinterpret_cast<void*>(conversion_repr)},
    {Py_tp_members, conversion_members},
    {Py_tp_doc, const_cast<char*>("What tovconv leaves behind for one TOV.SQN text: its exit "
                                  "status, its report and the bytes of TOV.INT.")},
    {0, nullptr}};

PyType_Spec conversion_spec = {
    "tovconv._tovconv.Conversion", sizeof(ConversionObject), 0,
    Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION | Py_TPFLAGS_IMMUTABLETYPE,
    conversion_slots};

// The one argument `name` of a function called with `args` and `keywords`
// (METH_FASTCALL | METH_KEYWORDS), or nullptr with a TypeError set.
PyObject* sole_argument(const char* function, const char* name, PyObject* const* args,
                        Py_ssize_t count, PyObject* keywords) {
  const Py_ssize_t named = keywords == nullptr ? 0 : PyTuple_GET_SIZE(keywords);
  if (count + named == 1) {
    if (count == 1) return args[0];
    if (PyUnicode_CompareWithASCIIString(PyTuple_GET_ITEM(keywords, 0), name) == 0) return args[0];
  }
  PyErr_Format(PyExc_TypeError, "%s() takes one argument, %s", function, name);
  return nullptr;
}

// A C++ exception of the calls below as the Python exception it stands for.
void raise_current_exception() {
  try {
    throw;
  } catch (py::error_already_set& error) {
    error.restore();
  } catch (const py::builtin_exception& error) {
    error.set_error();
  } catch (const std::bad_alloc&) {
    PyErr_NoMemory();
  } catch (const std::exception& error) {
    PyErr_SetString(PyExc_RuntimeError, error.what());
  }
}

PyObject* convert(PyObject*, PyObject* const* args, Py_ssize_t count, PyObject* keywords) {
  PyObject* const text = sole_argument("convert", "text", args, count, keywords);
  if (text == nullptr) return nullptr;
  try {
    const InputBytes input(text, "text");
    std::string records;
    tov::RunResult run;
    PyThreadState* const state = PyEval_SaveThread();
    try {
      run = tov::convert_in_memory(input.view(), records);
    } catch (...) {
      PyEval_RestoreThread(state);
      throw;
    }
    PyEval_RestoreThread(state);
    auto* const result = PyObject_New(ConversionObject, conversion_type);
    if (result == nullptr) return nullptr;
    result->report = nullptr;
    result->records = nullptr;
    py::object owner = py::reinterpret_steal<py::object>(reinterpret_cast<PyObject*>(result));
    result->exit_status = run.exit_status;
    result->report = byte_text(run.report).release().ptr();
    result->records =
        PyBytes_FromStringAndSize(records.data(), static_cast<Py_ssize_t>(records.size()));
    if (result->records == nullptr) return nullptr;
    return owner.release().ptr();
  } catch (...) {
    raise_current_exception();
    return nullptr;
  }
}

PyMethodDef convert_method = {
    "convert", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(convert)),
    METH_FASTCALL | METH_KEYWORDS,
    "convert(text)\n--\n\nConverts the text of a TOV.SQN (bytes, or str taken as UTF-8) as "
    "tovconv does, without touching a file."};

// ---- JSON outputs as Python values ------------------------------------------

// A text of at most 16 bytes as two words that hold every byte of it with
// its length (they overlap below 16 bytes): compared, hashed and spelt out
// again without a loop over its bytes.
struct ShortText {
  static constexpr std::size_t kLongest = 16;
  std::uint64_t head = 0;
  std::uint64_t tail = 0;

  static ShortText of(std::string_view text) {
    ShortText t;
    const char* p = text.data();
    const std::size_t n = text.size();
    if (n >= 8) {
      std::memcpy(&t.head, p, 8);
      std::memcpy(&t.tail, p + n - 8, 8);
    } else if (n >= 4) {
      std::uint32_t head = 0;
      std::uint32_t tail = 0;
      std::memcpy(&head, p, 4);
      std::memcpy(&tail, p + n - 4, 4);
      t.head = head;
      t.tail = tail;
    } else if (n > 0) {
      t.head = byte(p[0]) | byte(p[n / 2]) << 8 | byte(p[n - 1]) << 16;
    }
    return t;
  }

  // The `n` bytes it was made of.
  void spell(std::size_t n, char (&out)[kLongest]) const {
    if (n >= 8) {
      std::memcpy(out, &head, 8);
      std::memcpy(out + n - 8, &tail, 8);
    } else if (n >= 4) {
      const auto head4 = static_cast<std::uint32_t>(head);
      const auto tail4 = static_cast<std::uint32_t>(tail);
      std::memcpy(out, &head4, 4);
      std::memcpy(out + n - 4, &tail4, 4);
    } else if (n > 0) {
      out[0] = static_cast<char>(head & 0xFF);
      out[n / 2] = static_cast<char>(head >> 8 & 0xFF);
      out[n - 1] = static_cast<char>(head >> 16 & 0xFF);
    }
  }

  bool operator==(const ShortText&) const = default;

 private:
  static std::uint64_t byte(char c) { return static_cast<unsigned char>(c); }
};

// An output repeats few names and short words ("real", "value", "TIPDIA"):
// each str is made once for the process and kept with its hash, so a dict
// costs its insertions only. A text's slot is a function of the text alone,
// found while the library records without the GIL; get() then only compares
// and takes the str, with the GIL held: nothing in it runs Python code, so
// no other thread sees a slot half changed. The table is never freed, since
// the interpreter may be gone when statics are destroyed.
class SharedTexts {
 public:
  static SharedTexts& kept() {
    static SharedTexts* const table = new SharedTexts;
    return *table;
  }

  static std::uint16_t slot_of(const ShortText& text, std::size_t length) {
    std::uint64_t hash =
        (text.head * 0x9E3779B97F4A7C15u) ^ (text.tail * 0xC2B2AE3D27D4EB4Fu) ^ length;
    hash ^= hash >> 31;
    hash *= 0x9E3779B97F4A7C15u;
    return static_cast<std::uint16_t>(hash >> (64 - kSlotBits));
  }

  // A new reference to the str of the `length` bytes of `text`, whose slot
  // is `slot_index`.
  PyObject* get(std::uint16_t slot_index, const ShortText& text, std::size_t length) {
    Slot& slot = slots_[slot_index];
    if (slot.made == nullptr || slot.length != length || !(slot.text == text)) {
      char bytes[ShortText::kLongest];
      text.spell(length, bytes);
      PyObject* made = PyUnicode_DecodeLatin1(bytes, static_cast<Py_ssize_t>(length), nullptr);
      if (made == nullptr) throw py::error_already_set();
      Py_XDECREF(slot.made);
      slot = {text, static_cast<std::uint8_t>(length), made};
    }
    Py_INCREF(slot.made);
    return slot.made;
  }

 private:
  static constexpr int kSlotBits = 10;
  struct Slot {
    ShortText text;
    std::uint8_t length = 0;
    PyObject* made = nullptr;
  };
  std::array<Slot, std::size_t{1} << kSlotBits> slots_{};
};

// The integers of an output (offsets, lines, columns) recur from call to
// call: each int of a slot is kept for the process like the texts above, so
// that taking one is a comparison, not an allocation.
class SharedIntegers {
 public:
  static SharedIntegers& kept() {
    static SharedIntegers* const table = new SharedIntegers;
    return *table;
  }

  // A new reference to the int of `number`, with the GIL held. Python keeps
  // the small ints itself, where taking one touches no table of ours.
  PyObject* get(std::int64_t number) {
    if (number >= -5 && number <= 256) return PyLong_FromLongLong(number);
    Slot& slot =
        slots_[(static_cast<std::uint64_t>(number) * 0x9E3779B97F4A7C15u) >> (64 - kSlotBits)];
    if (slot.made == nullptr || slot.number != number) {
      PyObject* made = PyLong_FromLongLong(number);
      if (made == nullptr) throw py::error_already_set();
      Py_XDECREF(slot.made);
      slot = {number, made};
    }
    Py_INCREF(slot.made);
    return slot.made;
  }

 private:
  static constexpr int kSlotBits = 10;
  struct Slot {
    std::int64_t number = 0;
    PyObject* made = nullptr;
  };
  std::array<Slot, std::size_t{1} << kSlotBits> slots_{};
};

// The calls of a JSON output, kept without Python so that the library writes
// them without the GIL; values() then makes what json.loads makes of the
// text, except that a real is always a float (the text "46" of a real would
// read back as an int). Strings are Latin-1, one character per byte, as the
// text's \u00NN escapes read back; a real is the number of its shortest
// text. The tape also counts each container's members as it goes, so that
// values() makes every list at its length at once.
//
// A dict with the same keys in the same order as the dict before it in the
// same container (every value of the check's, every note of a diagnostic)
// is marked as like it, and each of its scalars equal to that one's at the
// same place as the same: values() makes such a dict as a copy of the one
// before with only the other members put in. The check's values differ
// from the value before in about 4 of their 12 members, and a copy is a
// few copied words where each insertion is a lookup in the table and a key
// and a value to take; the comparisons are made here, without the GIL.
//
// The calls of a check's output are some 6000, so each is flattened: left
// to itself the compiler calls out for every vector's push_back, which was
// a tenth of the call. (values() is not: flattened, pybind11's error paths
// took the compiler minutes, for a hundredth of the call.)
class JsonTape final : public tov::JsonOutput {
 public:
  [[gnu::flatten]] JsonTape& begin_object() override { return open(Kind::BeginObject); }
  [[gnu::flatten]] JsonTape& end_object() override { return close(); }
  [[gnu::flatten]] JsonTape& begin_array() override { return open(Kind::BeginArray); }
  [[gnu::flatten]] JsonTape& end_array() override { return close(); }
  [[gnu::flatten]] JsonTape& key(std::string_view name) override {
    record_text(Kind::Key, name);
    return *this;
  }
  [[gnu::flatten]] JsonTape& string(std::string_view text) override {
    count_member();
    record_text(Kind::String, text);
    return *this;
  }
  JsonTape& text(std::string_view text) override {
    // Well-formed characters as themselves, any other byte as Latin-1: kept
    // as UTF-8.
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
    count_member();
    record_long(Kind::Utf8, utf8);
    return *this;
  }
  [[gnu::flatten]] JsonTape& integer(std::int64_t value) override {
    return add_number(Kind::Integer, value);
  }
  JsonTape& real(float value) override {
    return std::isfinite(value) ? number(tov::shortest_float(value)) : null();
  }
  JsonTape& real(double value) override {
    return std::isfinite(value) ? number(tov::shortest_double(value)) : null();
  }
  [[gnu::flatten]] JsonTape& boolean(bool value) override {
    return add(value ? Kind::True : Kind::False);
  }
  [[gnu::flatten]] JsonTape& null() override { return add(Kind::Null); }
  JsonTape& line_break(int) override { return *this; }

  /// The values, made with the GIL held.
  py::object values() const;

 private:
  enum class Kind : std::uint8_t {
    BeginObject,
    BeginArray,
    End,
    Key,
    String,
    Utf8,
    Integer,
    Real,
    True,
    False,
    Null
  };
  enum class Mark : std::uint8_t {
    None,
    Like,  // a dict like the dict before it
    Same   // a scalar equal to that one's at its place
  };
  // Everything values() needs of a call is in its event: a short text's
  // bytes and a number's bits are kept in place, so that reading one takes
  // no second look-up. 24 bytes: the tape of the sample's check (6000
  // events) is written and read again in the processor's caches.
  struct Event {
    // A short key's or string's bytes; in text.head a number's bits, a long
    // text's offset in text_ or a container's End event.
    ShortText text;
    std::uint32_t size = 0;  // a text's length, a container's count of members
    std::uint16_t slot = 0;  // a short key's or string's in SharedTexts
    Kind kind = Kind::Null;
    Mark mark = Mark::None;
  };

  // The events, in a buffer that grows out of line: the calls that record
  // them are flattened, and a growth path inlined into each would cost
  // every call the registers it saves.
  class Events {
   public:
    void push(const Event& event) {
      if (size_ == capacity_) [[unlikely]]
        grow();
      data_[size_++] = event;
    }
    Event& operator[](std::size_t i) { return data_[i]; }
    const Event& operator[](std::size_t i) const { return data_[i]; }
    std::size_t size() const { return size_; }
    void clear() { size_ = 0; }

   private:
    [[gnu::noinline]] void grow() {
      const std::size_t capacity = capacity_ == 0 ? 8192 : 2 * capacity_;
      auto data = std::make_unique<Event[]>(capacity);
      std::copy_n(data_.get(), size_, data.get());
      data_ = std::move(data);
      capacity_ = capacity;
    }
    std::unique_ptr<Event[]> data_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
  };

  // A container not yet closed.
  struct Open {
    std::uint32_t event = 0;                // its beginning
    std::uint32_t last_dict = kNoneClosed;  // the beginning of the last dict closed in it
  };
  static constexpr std::uint32_t kNoneClosed = ~std::uint32_t{0};

  // A new reference to the str of a key or string.
  PyObject* text_of(const Event& event) const;
  // A new reference to the value of a scalar's event.
  PyObject* scalar(const Event& event) const;
  // Whether two keys, or two strings, have the same text.
  bool same_text(const Event& a, const Event& b) const {
    if (a.size != b.size || a.slot != b.slot) return false;
    return a.size <= ShortText::kLongest ? a.text == b.text : long_text(a) == long_text(b);
  }
  // Whether two values are equal scalars; containers never are.
  bool same(const Event& a, const Event& b) const {
    if (a.kind != b.kind) return false;
    switch (a.kind) {
      case Kind::String:
        return same_text(a, b);
      case Kind::Utf8:
        return long_text(a) == long_text(b);
      case Kind::Integer:
      case Kind::Real:
        return a.text.head == b.text.head;
      case Kind::True:
      case Kind::False:
      case Kind::Null:
        return true;
      default:
        return false;
    }
  }
  std::string_view long_text(const Event& event) const {
    return {text_.data() + event.text.head, event.size};
  }
  // The event after the value that begins at `value`.
  std::uint32_t after(std::uint32_t value) const {
    const Event& event = events_[value];
    return event.kind == Kind::BeginObject || event.kind == Kind::BeginArray
               ? static_cast<std::uint32_t>(event.text.head) + 1
               : value + 1;
  }

  void record(Kind kind) { events_.push({{}, 0, 0, kind}); }
  // Out of line, so that the calls of short texts save no registers for it.
  [[gnu::noinline]] void record_long(Kind kind, std::string_view text) {
    ShortText at;
    at.head = text_.size();
    events_.push({at, static_cast<std::uint32_t>(text.size()), 0, kind});
    text_.append(text);
  }
  // A key or string, a short one in its event with its slot.
  [[gnu::flatten]] void record_text(Kind kind, std::string_view text) {
    if (text.size() > ShortText::kLongest) return record_long(kind, text);
    const ShortText short_text = ShortText::of(text);
    events_.push({short_text, static_cast<std::uint32_t>(text.size()),
                  SharedTexts::slot_of(short_text, text.size()), kind});
  }
  // A value is one more member of the container it is in.
  void count_member() {
    if (innermost_ != kNoContainer) ++events_[innermost_].size;
  }
  JsonTape& add(Kind kind) {
    count_member();
    record(kind);
    return *this;
  }
  // An integer, or the bits of a real.
  [[gnu::flatten]] JsonTape& add_number(Kind kind, std::int64_t number) {
    count_member();
    ShortText bits;
    bits.head = static_cast<std::uint64_t>(number);
    events_.push({bits, 0, 0, kind});
    return *this;
  }
  JsonTape& open(Kind kind) {
    add(kind);
    innermost_ = static_cast<std::uint32_t>(events_.size() - 1);
    open_.push_back({innermost_});
    return *this;
  }
  JsonTape& close() {
    const auto end = static_cast<std::uint32_t>(events_.size());
    record(Kind::End);
    if (open_.empty()) return *this;
    const std::uint32_t done = open_.back().event;
    open_.pop_back();
    events_[done].text.head = end;
    if (open_.empty()) {
      innermost_ = kNoContainer;
      return *this;
    }
    Open& parent = open_.back();
    innermost_ = parent.event;
    if (events_[done].kind == Kind::BeginObject) {
      if (parent.last_dict != kNoneClosed) compare_with_like(done, parent.last_dict);
      parent.last_dict = done;
    }
    return *this;
  }
  // Marks the dict beginning at `done`, now closed, as like the dict at
  // `like` if it has the same keys in the same order, and each of its
  // scalars equal to that one's at its place as the same. A key's value is
  // the event after it; the two dicts are walked side by side, past each
  // value that is a container.
  void compare_with_like(std::uint32_t done, std::uint32_t like) {
    std::uint32_t i = done + 1;
    std::uint32_t j = like + 1;
    for (;;) {
      const Event& key = events_[i];
      const Event& other = events_[j];
      if (key.kind == Kind::End || other.kind == Kind::End) {
        if (key.kind == other.kind) {
          events_[done].mark = Mark::Like;
          return;
        }
        break;
      }
      if (!same_text(key, other)) break;
      if (same(events_[i + 1], events_[j + 1])) events_[i + 1].mark = Mark::Same;
      i = after(i + 1);
      j = after(j + 1);
    }
    // Not alike: none of its members is the same as another's.
    for (std::uint32_t k = done + 1; k < i; k = after(k + 1))
      events_[k + 1].mark = Mark::None;
  }
  JsonTape& number(const std::string& text) {
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);  // the C form, any locale
    return add_number(Kind::Real, std::bit_cast<std::int64_t>(value));
  }

  // Kept from call to call in each thread: a tape of a few hundred
  // kilobytes allocated anew each time would cost more in page faults than
  // the check itself. A tape made while the thread's is still in use (the
  // collector may run a finaliser that checks a model while values() makes
  // objects) gets storage of its own.
  struct Storage {
    Events events;
    std::string text;
    std::vector<Open> open;
    bool in_use = false;
  };
  static Storage& thread_storage() {
    thread_local Storage kept;
    return kept;
  }

 public:
  JsonTape()
      : own_(thread_storage().in_use ? std::make_unique<Storage>() : nullptr),
        storage_(own_ ? *own_ : thread_storage()),
        events_(storage_.events),
        text_(storage_.text),
        open_(storage_.open) {
    storage_.in_use = true;
    events_.clear();
    text_.clear();
    open_.clear();
  }
  ~JsonTape() override { storage_.in_use = false; }
  JsonTape(const JsonTape&) = delete;
  JsonTape& operator=(const JsonTape&) = delete;

 private:
  std::unique_ptr<Storage> own_;
  Storage& storage_;
  Events& events_;
  std::string& text_;
  std::vector<Open>& open_;
  static constexpr std::uint32_t kNoContainer = ~std::uint32_t{0};
  std::uint32_t innermost_ = kNoContainer;  // the beginning of the innermost open container
};

// A new reference to the str of a long text.
PyObject* new_text(std::string_view text) {
  PyObject* made =
      PyUnicode_DecodeLatin1(text.data(), static_cast<Py_ssize_t>(text.size()), nullptr);
  if (made == nullptr) throw py::error_already_set();
  return made;
}

PyObject* JsonTape::text_of(const Event& event) const {
  if (event.size <= ShortText::kLongest)
    return SharedTexts::kept().get(event.slot, event.text, event.size);
  return new_text(long_text(event));
}

py::object JsonTape::values() const {
  // Containers are owned by their parents (the outermost by `result`), so
  // `open` holds borrowed references; every value made is handed over
  // (stolen) to its container at once. A list is made at its length, and
  // `filled` counts the items it holds so far.
  struct Open {
    PyObject* container;
    Py_ssize_t filled;
    PyObject* last_dict;  // the last dict made in it
  };
  py::object result = py::none();
  std::vector<Open> open;
  py::object key;
  for (std::size_t at = 0; at < events_.size(); ++at) {
    const Event& event = events_[at];
    PyObject* value = nullptr;
    switch (event.kind) {
      case Kind::End: {
        const Open done = open.back();
        open.pop_back();
        if (!open.empty() && PyDict_CheckExact(done.container))
          open.back().last_dict = done.container;
        continue;
      }
      case Kind::Key:
        if (events_[at + 1].mark == Mark::Same) {
          ++at;  // the copy holds it
          continue;
        }
        key = py::reinterpret_steal<py::object>(text_of(event));
        continue;
      case Kind::BeginObject:
        if (event.mark == Mark::Like) {
          if (open.empty() || open.back().last_dict == nullptr)
            throw std::logic_error("a dict like none before it");
          value = PyDict_Copy(open.back().last_dict);
        } else {
          value = PyDict_New();
        }
        break;
      case Kind::BeginArray:
        value = PyList_New(static_cast<Py_ssize_t>(event.size));
        break;
      default:
        value = scalar(event);
        break;
    }
    if (value == nullptr) throw py::error_already_set();
    const bool container = event.kind == Kind::BeginObject || event.kind == Kind::BeginArray;
    if (open.empty()) {
      result = py::reinterpret_steal<py::object>(value);
    } else if (Open& parent = open.back(); PyDict_CheckExact(parent.container)) {
      const int failed = PyDict_SetItem(parent.container, key.ptr(), value);
      Py_DECREF(value);  // the dict holds it now
      if (failed != 0) throw py::error_already_set();
    } else {
      PyList_SET_ITEM(parent.container, parent.filled++, value);  // the list holds it now
    }
    if (container) open.push_back({value, 0, nullptr});
  }
  return result;
}

PyObject* JsonTape::scalar(const Event& event) const {
  PyObject* value = nullptr;
  switch (event.kind) {
    case Kind::String:
      value = text_of(event);
      break;
    case Kind::Utf8: {
      const std::string_view text = long_text(event);
      value = PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), nullptr);
      break;
    }
    case Kind::Integer:
      value = SharedIntegers::kept().get(static_cast<std::int64_t>(event.text.head));
      break;
    case Kind::Real:
      value = PyFloat_FromDouble(std::bit_cast<double>(event.text.head));
      break;
    case Kind::True:
      value = Py_NewRef(Py_True);
      break;
    case Kind::False:
      value = Py_NewRef(Py_False);
      break;
    default:
      value = Py_NewRef(Py_None);
      break;
  }
  if (value == nullptr) throw py::error_already_set();
  return value;
}

// ---- check -------------------------------------------------------------------

py::object check(const py::handle& text) {
  const InputBytes input(text, "text");
  JsonTape tape;
  {
    py::gil_scoped_release released;
    tov::write_check_json(tov::check(input.view()), kModelFileName, input.view(), tape);
  }
  return tape.values();
}

// ---- read --------------------------------------------------------------------

// tovdump's message for a file it refuses, without the program's name.
[[noreturn]] void refuse_record_file(std::string message) {
  const std::string program = std::string(tov::dump::kProgramName) + ": ";
  if (message.starts_with(program)) message.erase(0, program.size());
  while (!message.empty() && message.back() == '\n')
    message.pop_back();
  throw Refusal{"not-a-record-file", message};
}

// The object of tovdump --json for the bytes, as Python values (reals as
// floats); the package builds read()'s Model from it.
py::object dump_values(const std::string& name, const py::handle& data) {
  const InputBytes bytes(data, "data");
  JsonTape tape;
  std::optional<std::string> refusal;
  {
    py::gil_scoped_release released;
    refusal = tov::dump::write_dump_json(name, bytes.view(), tape);
  }
  if (refusal) refuse_record_file(*refusal);
  return tape.values();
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

}  // namespace

PYBIND11_MODULE(_tovconv, m) {
  m.doc() = "The tovconv library in process (the public face of the package is tovconv).";
  m.attr("RECORD_SIZE") = tov::kRecordSize;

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

  conversion_type = reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&conversion_spec));
  if (conversion_type == nullptr) throw py::error_already_set();
  m.add_object("Conversion",
               py::reinterpret_borrow<py::object>(reinterpret_cast<PyObject*>(conversion_type)));
  m.add_object("convert", py::reinterpret_steal<py::object>(
                              PyCFunction_NewEx(&convert_method, nullptr, m.ptr())));
  m.def("check", &check, py::arg("text"),
        "Checks the text of a TOV.SQN; returns the dict that tovconv --check --json prints.");
  m.def("dump_values", &dump_values, py::arg("name"), py::arg("data"),
        "The object of tovdump --json for the bytes of a TOV.INT named `name` in messages, "
        "reals as floats; raises tovconv.Error where tovdump refuses them. read() builds its "
        "Model from it.");
  m.def("sqn", &sqn, py::arg("data"),
        "The canonical TOV.SQN (bytes) of a complete TOV.INT, as tovdump --sqn writes it.");
  m.def("template", &template_text, py::arg("gears"),
        "The text of tovconv --template N: a commented model of 1 to 6 gears that converts.");
}
