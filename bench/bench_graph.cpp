// Redraw of the plug-in's chart: 675 x 488 client, plug-in colours and fonts, grid on, title, unit
// and label, one 2048-point data set of two peaks over noise (drawn as a min/max envelope).

#include <benchmark/benchmark.h>

#include "graph/graph_window.h"
#include "tests/graph/plugin_style.h"

namespace {

void BM_RedrawPlugInChart(benchmark::State& state) {
    HWND parent = chart_test::MakeParentWindow(675, 488);
    const GraphStyle style = chart_test::PlugInStyle();
    auto* graph = new GraphWindow;
    CreateGraphWindow(graph, parent, 675, 488, &style, 0.75f);
    graph->chartType = CHART_LINE;
    graph->logX = false;
    graph->logY = false;
    chart_test::FillPlugInChart(graph);

    for (auto _ : state) benchmark::DoNotOptimize(Redraw(graph));

    RemoveFirstDataSet(graph);
    DestroyGraphWindow(graph);
    delete graph;
    DestroyWindow(parent);
}
BENCHMARK(BM_RedrawPlugInChart)->Unit(benchmark::kMicrosecond);

}  // namespace
