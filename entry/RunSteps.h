// The steps of a filter run, one per selector; each reports only through the record's result.
#pragma once

struct FilterGlobals;

void ParametersStep(FilterGlobals* globals);
void PrepareStep(FilterGlobals* globals);
void StartStep(FilterGlobals* globals);
void ContinueStep(FilterGlobals* globals);
void FinishStep(FilterGlobals* globals);
