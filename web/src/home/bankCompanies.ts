// The question bank's company count, in a chunk of its own for the home page.
export { countCompaniesForQuestions } from '../practice';
