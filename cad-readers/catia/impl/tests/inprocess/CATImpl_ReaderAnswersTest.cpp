// The CATIA V5 reader itself, in process: what it answers the kit's front
// end about its phases and representations, and a transfer before any read.
#include <gtest/gtest.h>

#include <boost/intrusive_ptr.hpp>

#include "impl/CATImpl_Reader.h"
#include "kit/Exchange/Base_ReaderParametersImpl.h"
#include "kit/ModelData/ModelData_Model.h"
#include "kit/ModelData/ModelData_RepresentationMask.h"

namespace ferrox_cat_impl_reader_test {

using namespace ferrox;
using ferrox::internal::CATImpl_Reader;

// Reading takes 80 of the progress range with delayed conversion (the
// transfer then only attaches providers), else 20; the reader gives B-rep
// and polygonal representations, whatever the parameters.
TEST(CATImplReader, AnswersItsReadPhaseScaleAndRepresentations)
{
    const struct
    {
        bool delayed;
        double scale;
    } cases[] = {{true, 80.0}, {false, 20.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.delayed ? "delayed" : "not delayed");
        boost::intrusive_ptr<Base_ReaderParametersImpl> parameters(new Base_ReaderParametersImpl());
        parameters->delayedConversion = c.delayed;
        const CATImpl_Reader reader(parameters);
        EXPECT_EQ(reader.GetReadPhaseScale(), c.scale);
        EXPECT_EQ(reader.GetRepresentations(), unsigned(ModelData_RM_BRep) | unsigned(ModelData_RM_Poly));
        EXPECT_EQ(reader.GetRepresentations(), 1u + 112u);
    }
    // The parameters are read at each call, not copied when it is made.
    boost::intrusive_ptr<Base_ReaderParametersImpl> parameters(new Base_ReaderParametersImpl());
    CATImpl_Reader reader(parameters);
    EXPECT_EQ(reader.GetReadPhaseScale(), 20.0);
    parameters->delayedConversion = true;
    EXPECT_EQ(reader.GetReadPhaseScale(), 80.0);
    ModelData_Model model;
    EXPECT_FALSE(reader.Transfer(model));
    EXPECT_TRUE(model.IsEmpty());
    EXPECT_EQ(reader.FileType(), 0);
}

} // namespace ferrox_cat_impl_reader_test
