/*
 * Registers list_bindings, which walks the names of the module it was registered in and drops
 * private names, itself and names failing a case-insensitive substring test. It sorts the rest
 * into classes, other callables and plain attributes. Each call also rewrites that module's
 * __all__ from the same lists it returns, so __all__ follows the filter and include_private
 * setting of the most recent call.
 */
#include "conversions.hpp"
#include "registration.hpp"

#include <string>

namespace vkt::bindings {

namespace {

/// Lowers ASCII A-Z only; other bytes (UTF-8 sequences included) stay as they are.
std::string ascii_lower(std::string text) {
    for (char &c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

constexpr const char *list_bindings_doc = R"(
        Return a dictionary of exported names in vktbindings.

        Args:
          pattern (str|None): optional case-insensitive substring filter.
          include_private (bool): include names beginning with '_' if True.

        Returns:
          dict with keys: 'functions', 'classes', 'attributes', and 'counts'.
        Also sets module __all__ = functions + classes (public names).
        )";

} // namespace

void register_introspection(py::module_ &m) {
    // The function keeps the module it was registered in and always inspects that one.
    py::object module = m;
    m.def(
        "list_bindings",
        [module](const py::object &pattern, bool include_private) {
            // Names arrive in the order the module's __dir__ returns them; nothing here sorts
            // them.
            const py::list names(module.attr("__dir__")());
            const bool filtered = !pattern.is_none();
            // A pattern that is not a str goes through str() first, so pattern=3 keeps names
            // containing "3".
            const std::string needle = filtered ? ascii_lower(py::str(pattern)) : std::string();

            py::list functions, classes, attributes;
            for (const py::handle entry : names) {
                const py::str name(entry);
                const std::string text = name; // UTF-8
                // The empty() test keeps text[0] from being read on an empty name.
                if (!include_private && !text.empty() && text[0] == '_') {
                    continue;
                }
                if (text == "list_bindings") {
                    continue;
                }
                // An empty needle, from pattern="", keeps every name, as if no pattern were given.
                // Example: "Knot" lowers to "knot", keeps "load_all_knots" and drops
                // "compute_writhe".
                if (filtered && !needle.empty() &&
                    ascii_lower(text).find(needle) == std::string::npos) {
                    continue;
                }
                const py::object obj = py::getattr(module, name);
                // Types are tested before callables because classes are callable too; with the
                // tests swapped, every class would land in functions.
                if (PyType_Check(obj.ptr())) {
                    classes.append(name);
                } else if (PyCallable_Check(obj.ptr())) {
                    functions.append(name);
                } else {
                    attributes.append(name);
                }
            }

            // __all__ is replaced only once every name has been classified.
            py::list all;
            for (const py::handle name : functions) {
                all.append(name);
            }
            for (const py::handle name : classes) {
                all.append(name);
            }
            // With include_private=True, private functions and classes enter __all__ as well.
            module.attr("__all__") = all;

            py::dict counts;
            counts["functions"] = py::len(functions);
            counts["classes"] = py::len(classes);
            counts["attributes"] = py::len(attributes);
            py::dict result;
            result["functions"] = functions;
            result["classes"] = classes;
            result["attributes"] = attributes;
            result["counts"] = counts;
            return result;
        },
        py::arg("pattern") = py::none(), py::arg("include_private") = false, list_bindings_doc);
}

} // namespace vkt::bindings
