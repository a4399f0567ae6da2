#pragma once

// A visitor made of lambdas, one per alternative of a variant:
//     std::visit(Overloaded{[](const A &) {...}, [](const B &) {...}}, value);
// The guide is for compilers that deduce an aggregate's arguments only with
// one (clang 14, which builds the fuzz targets).
template <class... Ts>
struct Overloaded : Ts...
{
    using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;
