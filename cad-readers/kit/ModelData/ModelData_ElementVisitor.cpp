#include "kit/ModelData/ModelData_ElementVisitor.h"

namespace ferrox {

ModelData_ElementVisitor::~ModelData_ElementVisitor() = default;
void ModelData_ElementVisitor::operator()(const ModelData_Part&) {}
bool ModelData_ElementVisitor::VisitEnter(const ModelData_Assembly&) { return true; }
void ModelData_ElementVisitor::VisitLeave(const ModelData_Assembly&) {}
bool ModelData_ElementVisitor::VisitEnter(const ModelData_Instance&) { return true; }
void ModelData_ElementVisitor::VisitLeave(const ModelData_Instance&) {}

}  // namespace ferrox
