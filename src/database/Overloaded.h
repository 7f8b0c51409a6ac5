#pragma once

namespace velmora::database {

// One visitor for std::visit made of several lambdas, one per alternative.
template <class... Ts> struct Overloaded : Ts... { using Ts::operator()...; };
template <class... Ts> Overloaded(Ts...) -> Overloaded<Ts...>;

} // namespace velmora::database
