// Heavy headers shared by most of the SDK's translation units.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <boost/exception/all.hpp>
#include <boost/function.hpp>
#include <boost/lexical_cast.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/make_shared.hpp>
#include <boost/throw_exception.hpp>
