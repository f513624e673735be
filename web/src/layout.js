// The panes of the page. Wide: the text with its problems, then a column for
// each other panel, separated by splitters that drag (or move with the arrow
// keys) and panels that collapse; the sizes are remembered. Narrow: the text
// first and the panels as tabs below it. A panel is a `section.panel` in
// main with a data-title; it gets its tab (and, with a .panel-title, its
// collapse button) here.

const layoutKey = 'tovconv-workbench/layout';
const narrowQuery = window.matchMedia('(max-width: 760px)');

function readLayout() {
  try {
    return JSON.parse(localStorage.getItem(layoutKey)) ?? {};
  } catch {
    return {};
  }
}

function writeLayout(layout) {
  try {
    localStorage.setItem(layoutKey, JSON.stringify(layout));
  } catch {
    // the layout is a convenience: not kept when storage is full
  }
}

export function isNarrow() {
  return narrowQuery.matches;
}

/// Sets the panes of `main` up.
export function setupLayout(main) {
  const layout = readLayout();
  const panels = [...main.querySelectorAll(':scope > .panel')];
  const widths = { source: 40, output: 36, drawing: 24, ...layout.widths };
  const collapsed = new Set(layout.collapsed ?? []);

  function apply() {
    for (const [name, width] of Object.entries(widths)) main.style.setProperty(`--${name}-width`, `${width}fr`);
    main.dataset.collapsed = [...collapsed].join(' ');
    if (!collapsed.size) delete main.dataset.collapsed;
    for (const button of main.querySelectorAll('.collapse')) {
      const isCollapsed = collapsed.has(button.dataset.panel);
      button.setAttribute('aria-expanded', String(!isCollapsed));
      button.textContent = isCollapsed ? '+' : '−';
    }
    for (const splitter of main.querySelectorAll('.splitter')) {
      const total = widths.source + widths.output + widths.drawing;
      splitter.setAttribute('aria-valuenow', String(Math.round((100 * widths[splitter.dataset.after]) / total)));
      splitter.setAttribute('aria-valuemin', '5');
      splitter.setAttribute('aria-valuemax', '90');
    }
  }
  function remember() {
    writeLayout({ ...readLayout(), widths, collapsed: [...collapsed], tab: selectedTab });
  }

  // Collapse buttons beside the titles of the wide layout.
  for (const panel of panels) {
    const title = panel.querySelector(':scope > .panel-title');
    if (!title) continue;
    const button = document.createElement('button');
    button.className = 'collapse';
    button.dataset.panel = panel.id;
    button.setAttribute('aria-controls', panel.id);
    button.setAttribute('aria-label', `show or hide ${panel.dataset.title}`);
    button.onclick = () => {
      if (collapsed.has(panel.id)) collapsed.delete(panel.id);
      else collapsed.add(panel.id);
      apply();
      remember();
    };
    title.append(button);
  }

  // Splitters: the column before a splitter grows as the one after it shrinks.
  const order = ['source', 'output', 'drawing'];
  function resize(name, deltaFraction) {
    const next = order[order.indexOf(name) + 1];
    const total = widths[name] + widths[next];
    const moved = Math.max(-widths[name] + 5, Math.min(widths[next] - 5, deltaFraction * (widths.source + widths.output + widths.drawing)));
    widths[name] = Math.round((widths[name] + moved) * 10) / 10;
    widths[next] = Math.round((total - widths[name]) * 10) / 10;
    apply();
  }
  for (const splitter of main.querySelectorAll('.splitter')) {
    const name = splitter.dataset.after;
    splitter.addEventListener('pointerdown', (event) => {
      splitter.setPointerCapture(event.pointerId);
      let last = event.clientX;
      const move = (e) => {
        resize(name, (e.clientX - last) / main.clientWidth);
        last = e.clientX;
      };
      const up = () => {
        splitter.removeEventListener('pointermove', move);
        remember();
      };
      splitter.addEventListener('pointermove', move);
      splitter.addEventListener('pointerup', up, { once: true });
    });
    splitter.addEventListener('keydown', (event) => {
      const step = event.key === 'ArrowLeft' ? -0.02 : event.key === 'ArrowRight' ? 0.02 : 0;
      if (!step) return;
      event.preventDefault();
      resize(name, step);
      remember();
    });
  }

  // Tabs of the narrow layout.
  const tabs = document.createElement('div');
  tabs.className = 'tabs';
  tabs.setAttribute('role', 'tablist');
  tabs.setAttribute('aria-label', 'panels');
  let selectedTab = panels.some((p) => p.id === layout.tab) ? layout.tab : panels[0]?.id;
  const tabButtons = panels.map((panel) => {
    const tab = document.createElement('button');
    tab.setAttribute('role', 'tab');
    tab.id = `tab-${panel.id}`;
    tab.setAttribute('aria-controls', panel.id);
    tab.textContent = panel.dataset.title;
    tab.onclick = () => selectTab(panel.id, true);
    tab.onkeydown = (event) => {
      const step = event.key === 'ArrowRight' ? 1 : event.key === 'ArrowLeft' ? -1 : 0;
      if (!step) return;
      const next = panels[(panels.indexOf(panel) + step + panels.length) % panels.length];
      selectTab(next.id, true);
      document.getElementById(`tab-${next.id}`).focus();
    };
    tabs.append(tab);
    return tab;
  });
  main.querySelector('#editor').after(tabs);

  function selectTab(id, save) {
    selectedTab = id;
    for (const [i, panel] of panels.entries()) {
      const active = panel.id === id;
      panel.classList.toggle('active-tab', active);
      tabButtons[i].setAttribute('aria-selected', String(active));
      tabButtons[i].tabIndex = active ? 0 : -1;
    }
    syncRoles();
    if (save) remember();
  }
  // Tab roles only where the panels are tabs.
  function syncRoles() {
    for (const panel of panels) {
      if (isNarrow()) {
        panel.setAttribute('role', 'tabpanel');
        panel.setAttribute('aria-labelledby', `tab-${panel.id}`);
      } else {
        panel.removeAttribute('role');
        const title = panel.querySelector('h2');
        if (title?.id) panel.setAttribute('aria-labelledby', title.id);
      }
    }
  }
  narrowQuery.addEventListener('change', syncRoles);
  selectTab(selectedTab, false);
  apply();
}
