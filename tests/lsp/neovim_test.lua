-- End to end with a real client: Neovim (0.7 or later), headless, starts
-- `tovconv --lsp`, opens a model with a mistake, gets the diagnostic at its
-- line and column, hovers a value, applies the quick fix, writes the file,
-- and `tovconv --check` then finds it clean.
--
--   TOVCONV_BINARY=build/default/tovconv TOVCONV_SAMPLE=examples/TOV.SQN \
--     nvim --headless -u NONE -i NONE -n -c 'luafile tests/lsp/neovim_test.lua'
local binary = assert(os.getenv('TOVCONV_BINARY'), 'TOVCONV_BINARY is not set')
local sample = assert(os.getenv('TOVCONV_SAMPLE'), 'TOVCONV_SAMPLE is not set')

local failures = {}
local function expect(condition, what)
  if not condition then table.insert(failures, what) end
end

local function read(path)
  local file = assert(io.open(path, 'rb'))
  local text = file:read('*a')
  file:close()
  return text
end

local function run()
  -- The sample with S7B, the transverse angle on line 40, written in degrees.
  local dir = vim.fn.tempname()
  vim.fn.mkdir(dir, 'p')
  local path = dir .. '/TOV.SQN'
  local model, replaced = read(sample):gsub('37.5877 75.1754 56.3816\n0.34906584 0.0 0.0\n',
                                            '37.5877 75.1754 56.3816 20.0\n0.0 0.0\n')
  assert(replaced == 1, 'the sample has changed: section 7 not found')
  local file = assert(io.open(path, 'wb'))
  file:write(model)
  file:close()

  vim.cmd('edit ' .. vim.fn.fnameescape(path))
  local buffer = vim.api.nvim_get_current_buf()
  local client_id = vim.lsp.start_client({name = 'tovconv', cmd = {binary, '--lsp'}, root_dir = dir})
  assert(client_id, 'the server did not start')
  assert(vim.lsp.buf_attach_client(buffer, client_id), 'the buffer was not attached')
  local client = vim.lsp.get_client_by_id(client_id)

  assert(vim.wait(10000, function() return #vim.diagnostic.get(buffer) > 0 end, 10),
         'no diagnostics within 10 s')
  local diagnostics = vim.diagnostic.get(buffer)
  expect(#diagnostics == 1, 'one diagnostic expected, got ' .. #diagnostics)
  local d = diagnostics[1]
  -- Line 40, column 25 of the check; Neovim counts both from 0.
  expect(d.lnum == 39 and d.col == 24,
         string.format('diagnostic at %d:%d, expected 39:24', d.lnum, d.col))
  expect(d.severity == vim.diagnostic.severity.WARN, 'the diagnostic is no warning')
  expect(d.source == 'tovconv', 'source: ' .. tostring(d.source))
  local code = d.code or (d.user_data and d.user_data.lsp and d.user_data.lsp.code)
  expect(code == 'W213', 'code: ' .. tostring(code))

  local uri = vim.uri_from_bufnr(buffer)
  -- Hover over the second tooth count, "40.0" on line 14.
  local hover = client.request_sync('textDocument/hover',
                                    {textDocument = {uri = uri}, position = {line = 13, character = 6}},
                                    5000, buffer)
  local text = hover and hover.result and hover.result.contents.value or ''
  expect(text:find('TEETH(2)', 1, true) and text:find('byte offset 608', 1, true),
         'hover: ' .. vim.inspect(hover))

  local answer = client.request_sync('textDocument/codeAction', {
    textDocument = {uri = uri},
    range = {start = {line = 39, character = 24}, ['end'] = {line = 39, character = 24}},
    context = {diagnostics = {}, only = {'quickfix'}},
  }, 5000, buffer)
  local actions = answer and answer.result or {}
  expect(#actions == 1, 'one quick fix expected: ' .. vim.inspect(answer))
  if actions[1] then
    expect(actions[1].title == 'write 20 degrees in radians, 0.34906584',
           'title: ' .. tostring(actions[1].title))
    vim.lsp.util.apply_workspace_edit(actions[1].edit, client.offset_encoding or 'utf-16')
  end
  expect(vim.api.nvim_buf_get_lines(buffer, 39, 40, true)[1] == '37.5877 75.1754 56.3816 0.34906584',
         'line 40 after the fix: ' .. vim.api.nvim_buf_get_lines(buffer, 39, 40, true)[1])
  expect(vim.wait(10000, function() return #vim.diagnostic.get(buffer) == 0 end, 10),
         'diagnostics after the fix: ' .. vim.inspect(vim.diagnostic.get(buffer)))
  vim.cmd('silent write')

  local report = vim.fn.system({binary, '--check', path})
  expect(vim.v.shell_error == 0 and report == '',
         'tovconv --check after the fix: ' .. vim.v.shell_error .. ' ' .. report)

  vim.lsp.stop_client(client_id)
  expect(vim.wait(5000, function() return client.is_stopped() end, 10), 'the server did not stop')
  vim.fn.delete(dir, 'rf')
end

local ok, error = pcall(run)
if not ok then table.insert(failures, error) end
if #failures > 0 then
  io.stderr:write('FAILED\n' .. table.concat(failures, '\n') .. '\n')
  vim.cmd('cquit 1')
end
io.stdout:write('Neovim ' .. tostring(vim.version().major) .. '.' .. tostring(vim.version().minor) ..
                ': diagnostic, hover, quick fix and a clean check\n')
vim.cmd('qall!')
