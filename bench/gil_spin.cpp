// A Python module for the benchmark only, never installed: spin(released,
// held) keeps a processor busy for `held` seconds with the GIL held and then
// for `released` seconds without it, and does nothing else. Threads calling
// it show what the interpreter itself gives threads whose calls release the
// GIL for as long as the library's work takes, so that python_bench.py can
// tell the cost of handing the GIL over from the module's own work under it.
// The call is as light as a call from Python can be (METH_FASTCALL, two
// floats, None back).
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <chrono>

namespace {

void spin_for(double seconds) {
  using Clock = std::chrono::steady_clock;
  const auto until = Clock::now() + std::chrono::duration<double>(seconds);
  while (Clock::now() < until) {
  }
}

PyObject* spin(PyObject*, PyObject* const* args, Py_ssize_t count) {
  if (count < 1 || count > 2) {
    PyErr_SetString(PyExc_TypeError, "spin(released, held=0.0) takes one or two floats");
    return nullptr;
  }
  const double released = PyFloat_AsDouble(args[0]);
  const double held = count > 1 ? PyFloat_AsDouble(args[1]) : 0.0;
  if (PyErr_Occurred() != nullptr) return nullptr;
  spin_for(held);
  PyThreadState* const state = PyEval_SaveThread();
  spin_for(released);
  PyEval_RestoreThread(state);
  Py_RETURN_NONE;
}

PyMethodDef methods[] = {
    {"spin", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(spin)), METH_FASTCALL,
     "spin(released, held=0.0): busy for `held` seconds with the GIL, then `released` "
     "seconds without it."},
    {nullptr, nullptr, 0, nullptr}};

PyModuleDef module = {
    PyModuleDef_HEAD_INIT, "gil_spin", nullptr, -1, methods, nullptr, nullptr, nullptr, nullptr};

}  // namespace

PyMODINIT_FUNC PyInit_gil_spin() {
  return PyModule_Create(&module);
}
