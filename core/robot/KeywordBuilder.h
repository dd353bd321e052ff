/*
 * Registers a keyword through a chain of calls, name, then doc, then body, where each call returns
 * the object that offers the next. The stages carry their own copies of the registration functor
 * and the text collected so far. Nothing is registered until body runs, so a chain that stops
 * earlier has no effect.
 */
#pragma once

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/robot/Keyword.h"

namespace zo::robot {

using keyword_registration = std::function<void(const std::string& name, const detail::keyword&)>;

// Last stage: name, doc and argument names collected; body registers.
class keyword_body_stage {
public:
    keyword_body_stage(
        keyword_registration registration, std::string name, std::string doc, std::vector<std::string> names)
        : m_registration(std::move(registration))
        , m_name(std::move(name))
        , m_doc(std::move(doc))
        , m_names(std::move(names))
    {
    }

    // The callable takes int, double or string parameters and answers void,
    // bool, int, double or string.
    template <typename F> void body(F callable)
    {
        // The signature is deduced from the callable, so it needs a single, non-template call
        // operator; a lambda with auto parameters would not compile.
        std::function function { std::move(callable) };
        detail::keyword entry;
        entry.doc = m_doc;
        entry.argument_types = detail::argument_types_of(function);
        // The entry lists the names as given, even when there are fewer than parameters; the
        // padded list below serves only the call.
        entry.argument_names = m_names;
        // Parameters without a given name are called as
        // "get_keyword_arguments" lists them: "arg" and the position.
        std::vector<std::string> names = m_names;
        // place_arguments takes the number of names as the number of parameters, so the list must
        // match it exactly. Surplus names are cut, and three parameters with only "deck" named
        // become deck, arg2, arg3.
        names.resize(std::min(names.size(), entry.argument_types.size()));
        for (size_t i = names.size(); i < entry.argument_types.size(); ++i)
            names.push_back("arg" + std::to_string(i + 1));
        // This empties function, so the argument types have to be read from it beforehand.
        entry.call = detail::bind_parameters(std::move(function), std::move(names));
        m_registration(m_name, entry);
    }

private:
    keyword_registration m_registration;
    std::string m_name;
    std::string m_doc;
    std::vector<std::string> m_names;
};

class keyword_doc_stage {
public:
    keyword_doc_stage(keyword_registration registration, std::string name)
        : m_registration(std::move(registration))
        , m_name(std::move(name))
    {
    }

    keyword_body_stage doc(std::string text, std::vector<std::string> argument_names = {}) const
    {
        return keyword_body_stage(m_registration, m_name, std::move(text), std::move(argument_names));
    }

private:
    keyword_registration m_registration;
    std::string m_name;
};

class keyword_builder {
public:
    explicit keyword_builder(keyword_registration registration)
        : m_registration(std::move(registration))
    {
        // Refusing an empty functor here reports it at construction; otherwise it would surface as
        // std::bad_function_call only when body registers.
        if (!m_registration)
            throw std::runtime_error("Functor given to keyword_builder is empty!");
    }

    keyword_doc_stage name(std::string text) const
    {
        if (text.empty())
            throw std::runtime_error("Can not create keyword with empty name");
        return keyword_doc_stage(m_registration, std::move(text));
    }

private:
    keyword_registration m_registration;
};

} // namespace zo::robot
