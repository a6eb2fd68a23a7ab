#pragma once
// The results of several devices gathered into one attribute value: the
// enclosure-processor flash publishes the results of the processors whose
// flash failed as ATTR_NAME_OPERATION_RETURN_LIST with this list as value.
// The value's text and equality are the library's own for result lists
// (velk/core/AttributeValue.h): one blank between each two entries, and equal
// to a list of the same length holding, for each entry, one with the same
// success.

#include "velk/core/AttributeValue.h"
#include "velk/core/List.h"
#include "velk/core/OperationReturn.h"

namespace Operations {

using OperationReturnList = Common::list<Core::OperationReturn>;

}  // namespace Operations
