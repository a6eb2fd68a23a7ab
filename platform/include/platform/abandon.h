// The object a killed thread's acquiring calls throw.
#pragma once

namespace plat {

// Deliberately not derived from std::exception: handlers that catch
// std::exception let it pass, and "catch anything else" handlers carry it
// out of the thread's work to the stand-in's thread start routine.
struct ThreadAbandoned {};

} // namespace plat
