// The part of the editor that the first result does not need, loaded after
// it: the keys (Escape closes a tooltip, then the lint panel, before
// anything else), the history, the search, the value tooltips and the
// active line.

import { defaultKeymap, history, historyKeymap } from '@codemirror/commands';
import { closeLintPanel, lintKeymap } from '@codemirror/lint';
import { highlightSelectionMatches, searchKeymap } from '@codemirror/search';
import { closeHoverTooltips, hasHoverTooltips, highlightActiveLine, highlightActiveLineGutter, hoverTooltip, keymap } from '@codemirror/view';

/// The extensions; hover(pos) gives the tooltip at pos or null.
export function editorKeys({ hover }) {
  return [
    highlightActiveLineGutter(),
    history(),
    highlightActiveLine(),
    highlightSelectionMatches(),
    keymap.of([
      {
        key: 'Escape',
        run(view) {
          if (hasHoverTooltips(view.state)) {
            view.dispatch({ effects: closeHoverTooltips });
            return true;
          }
          return closeLintPanel(view);
        },
      },
      ...defaultKeymap,
      ...historyKeymap,
      ...searchKeymap,
      ...lintKeymap,
    ]),
    hoverTooltip((view, pos) => hover(pos)),
  ];
}
